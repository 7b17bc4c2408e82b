#pragma once

// The program's window, which start-up names to the dialogs: SDL's, with what the system knows of
// it (its X window or its HWND).

#include <SDL.h>
#include <SDL_syswm.h>
#include <gtest/gtest.h>

// The window shown, or none with the failure reported; SDL_Quit ends it with SDL.
inline SDL_Window* open_parent_window(SDL_SysWMinfo& info) {
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
        ADD_FAILURE() << SDL_GetError();
        return nullptr;
    }
    SDL_Window* window = SDL_CreateWindow("Velorix Vantorized", 0, 0, 640, 360, SDL_WINDOW_SHOWN);
    SDL_VERSION(&info.version);
    if (window == nullptr || SDL_GetWindowWMInfo(window, &info) != SDL_TRUE) {
        ADD_FAILURE() << SDL_GetError();
        return nullptr;
    }
    return window;
}
