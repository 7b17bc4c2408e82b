// The open-file dialogs on the Windows shell's common item dialogs (IFileOpenDialog and
// IFileSaveDialog). They run on one single-threaded COM apartment thread: a dialog is modal on that
// thread, so requests are shown one after another. Stopping cancels the dialog on screen by sending
// its window the Cancel command, which the dialog's own message loop handles.

#include "win32.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <shobjidl.h>

#include <condition_variable>
#include <cstdio>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "platform/dialogs.h"
#include "platform/thread.h"
#include "platform/utf.h"

namespace platform {

namespace {

struct Request {
    FileDialogOptions options;
    FileDialogCallback callback;
};

template <typename T>
struct ComPtr {
    T* p = nullptr;
    ComPtr() = default;
    ComPtr(const ComPtr&) = delete;
    ComPtr& operator=(const ComPtr&) = delete;
    ~ComPtr() {
        if (p) p->Release();
    }
    T** out() { return &p; }
    T* operator->() const { return p; }
};

// Learns the dialog's window once it is on screen, so that another thread can cancel it.
class WindowWatcher final : public IFileDialogEvents {
public:
    explicit WindowWatcher(std::function<void(HWND)> shown) : shown_(std::move(shown)) {}

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override {
        if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IFileDialogEvents)) {
            *object = static_cast<IFileDialogEvents*>(this);
            AddRef();
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    // Lives on the showing thread's stack for the whole dialog.
    ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
    ULONG STDMETHODCALLTYPE Release() override { return 1; }

    HRESULT STDMETHODCALLTYPE OnFolderChange(IFileDialog* dialog) override {
        IOleWindow* ole = nullptr;
        if (SUCCEEDED(dialog->QueryInterface(IID_IOleWindow, reinterpret_cast<void**>(&ole)))) {
            HWND window = nullptr;
            ole->GetWindow(&window);
            ole->Release();
            shown_(window);
        }
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE OnFileOk(IFileDialog*) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE OnFolderChanging(IFileDialog*, IShellItem*) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE OnSelectionChange(IFileDialog*) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE OnShareViolation(IFileDialog*, IShellItem*, FDE_SHAREVIOLATION_RESPONSE*) override {
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE OnTypeChange(IFileDialog*) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE OnOverwrite(IFileDialog*, IShellItem*, FDE_OVERWRITE_RESPONSE*) override {
        return S_OK;
    }

private:
    std::function<void(HWND)> shown_;
};

std::wstring wide(std::string_view utf8) {
    const std::u16string text = utf8_to_utf16(utf8);
    return std::wstring(text.begin(), text.end());
}

std::filesystem::path item_path(IShellItem* item) {
    PWSTR name = nullptr;
    std::filesystem::path path;
    // An item without a file-system path (a library or a remote place) cannot be opened by the program.
    if (SUCCEEDED(item->GetDisplayName(SIGDN_FILESYSPATH, &name))) {
        path = std::filesystem::path(name);
        CoTaskMemFree(name);
    }
    return path;
}

FileDialogResult chosen(IFileDialog* dialog, bool multiple) {
    FileDialogResult result;
    result.accepted = true;
    if (multiple) {
        ComPtr<IShellItemArray> items;
        if (FAILED(static_cast<IFileOpenDialog*>(dialog)->GetResults(items.out()))) return {};
        DWORD count = 0;
        items->GetCount(&count);
        for (DWORD i = 0; i < count; ++i) {
            ComPtr<IShellItem> item;
            if (SUCCEEDED(items->GetItemAt(i, item.out()))) {
                if (auto path = item_path(item.p); !path.empty()) result.paths.push_back(std::move(path));
            }
        }
    } else {
        ComPtr<IShellItem> item;
        if (FAILED(dialog->GetResult(item.out()))) return {};
        if (auto path = item_path(item.p); !path.empty()) result.paths.push_back(std::move(path));
    }
    return result;
}

class DialogThread {
public:
    static DialogThread& instance() {
        // Never destroyed: the dialog thread may still reach it while the process ends.
        static auto* dialogs = new DialogThread;
        return *dialogs;
    }

    bool start() {
        std::unique_lock lock{mutex_};
        if (started_) return running_;
        started_ = true;
        running_ = true;
        thread_ = std::thread{[this] { run(); }};
        ready_.wait(lock, [this] { return com_ready_ || !running_; });
        if (!running_) {
            lock.unlock();
            thread_.join();
            std::fprintf(stderr, "File dialogs are unavailable: COM could not start.\n");
        }
        return running_;
    }

    void stop() {
        std::vector<Request> never_shown;
        {
            std::lock_guard lock{mutex_};
            if (!running_) return;
            running_ = false;
            never_shown.assign(std::make_move_iterator(requests_.begin()), std::make_move_iterator(requests_.end()));
            requests_.clear();
            if (shown_window_ != nullptr) PostMessageW(shown_window_, WM_COMMAND, IDCANCEL, 0);
        }
        ready_.notify_all();
        thread_.join();
        for (Request& request : never_shown) request.callback({});
    }

    void set_parent(SDL_Window* window) {
        SDL_SysWMinfo info;
        SDL_VERSION(&info.version);
        const bool known =
            window != nullptr && SDL_GetWindowWMInfo(window, &info) == SDL_TRUE && info.subsystem == SDL_SYSWM_WINDOWS;
        std::lock_guard lock{mutex_};
        parent_ = known ? info.info.win.window : nullptr;
    }

    // Any thread: the program is in front, its user having just pressed a button in its window,
    // so Windows lets it hand the focus to the dialog.
    void raise() {
        HWND shown = nullptr;
        {
            std::lock_guard lock{mutex_};
            shown = shown_window_;
        }
        if (shown != nullptr) SetForegroundWindow(shown);
    }

    void open(const FileDialogOptions& options, FileDialogCallback callback) {
        std::unique_lock lock{mutex_};
        if (!running_) {
            lock.unlock();
            callback({});
            return;
        }
        requests_.push_back({options, std::move(callback)});
        ready_.notify_all();
    }

private:
    void run() {
        set_current_thread_name("File Dialogs");
        const HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
        {
            std::lock_guard lock{mutex_};
            com_ready_ = SUCCEEDED(com);
            if (!com_ready_) running_ = false;
        }
        ready_.notify_all();
        if (FAILED(com)) return;
        for (;;) {
            Request request;
            {
                std::unique_lock lock{mutex_};
                ready_.wait(lock, [this] { return !requests_.empty() || !running_; });
                if (!running_) break;
                request = std::move(requests_.front());
                requests_.pop_front();
            }
            FileDialogResult result = show(request.options);
            request.callback(std::move(result));
        }
        CoUninitialize();
    }

    // Dialog thread: shows one dialog and returns when it ends.
    FileDialogResult show(const FileDialogOptions& options) {
        const bool save = options.action == FileDialogAction::Save;
        const bool multiple = options.action == FileDialogAction::Open && options.mode == FileDialogMode::Multiple;
        ComPtr<IFileDialog> dialog;
        const HRESULT created =
            save ? CoCreateInstance(CLSID_FileSaveDialog, nullptr, CLSCTX_INPROC_SERVER, IID_IFileSaveDialog,
                                    reinterpret_cast<void**>(dialog.out()))
                 : CoCreateInstance(CLSID_FileOpenDialog, nullptr, CLSCTX_INPROC_SERVER, IID_IFileOpenDialog,
                                    reinterpret_cast<void**>(dialog.out()));
        if (FAILED(created)) {
            std::fprintf(stderr, "The file dialog could not be created (0x%08lX).\n", static_cast<unsigned long>(created));
            return {};
        }
        FILEOPENDIALOGOPTIONS flags = 0;
        dialog->GetOptions(&flags);
        flags |= FOS_FORCEFILESYSTEM;
        if (options.action == FileDialogAction::PickFolder) flags |= FOS_PICKFOLDERS;
        if (multiple) flags |= FOS_ALLOWMULTISELECT;
        if (save) flags |= FOS_OVERWRITEPROMPT;
        dialog->SetOptions(flags);

        // The filter texts must outlive SetFileTypes' copy; patterns are "*.a;*.b".
        std::vector<std::wstring> names, patterns;
        for (const FileDialogFilter& filter : options.filters) {
            std::wstring pattern;
            std::string_view extensions = filter.extensions;
            while (!extensions.empty()) {
                const size_t comma = extensions.find(',');
                if (!pattern.empty()) pattern += L';';
                pattern += L"*." + wide(extensions.substr(0, comma));
                extensions = comma == std::string_view::npos ? std::string_view{} : extensions.substr(comma + 1);
            }
            names.push_back(wide(filter.description));
            patterns.push_back(std::move(pattern));
        }
        std::vector<COMDLG_FILTERSPEC> specs;
        for (size_t i = 0; i < names.size(); ++i) specs.push_back({names[i].c_str(), patterns[i].c_str()});
        if (!specs.empty()) dialog->SetFileTypes(static_cast<UINT>(specs.size()), specs.data());

        // A stop that comes before the dialog has told its window cancels it as soon as it does.
        // The program's window then owns the dialog, which keeps it above the window. Show is given no
        // owner: a modal dialog disables its owner, which would then neither take a click nor
        // answer a close while the dialog is open.
        WindowWatcher watcher{[this](HWND window) {
            HWND parent = nullptr;
            {
                std::lock_guard lock{mutex_};
                shown_window_ = window;
                parent = parent_;
                if (!running_) PostMessageW(window, WM_COMMAND, IDCANCEL, 0);
            }
            if (parent != nullptr && GetWindow(window, GW_OWNER) != parent) {
                SetWindowLongPtrW(window, GWLP_HWNDPARENT, reinterpret_cast<LONG_PTR>(parent));
            }
        }};
        DWORD cookie = 0;
        const bool advised = SUCCEEDED(dialog->Advise(&watcher, &cookie));
        const HRESULT shown = dialog->Show(nullptr);
        if (advised) dialog->Unadvise(cookie);
        {
            std::lock_guard lock{mutex_};
            shown_window_ = nullptr;
        }
        if (FAILED(shown)) return {};
        return chosen(dialog.p, multiple);
    }

    std::mutex mutex_;  // guards the fields below up to the thread
    std::condition_variable ready_;
    std::deque<Request> requests_;
    bool started_ = false;
    bool running_ = false;
    bool com_ready_ = false;
    HWND shown_window_ = nullptr;  // the dialog on screen, once it has told its window
    HWND parent_ = nullptr;        // the window that owns the dialogs, or none

    std::thread thread_;
};

}  // namespace

bool start_file_dialogs() { return DialogThread::instance().start(); }

void stop_file_dialogs() { DialogThread::instance().stop(); }

void set_file_dialog_parent(SDL_Window* window) { DialogThread::instance().set_parent(window); }

// The shell's dialogs keep no hidden window of the program's.
void set_file_dialog_window_lost(void (*)()) {}

void raise_file_dialogs() { DialogThread::instance().raise(); }

void show_file_dialog(const FileDialogOptions& options, FileDialogCallback callback) {
    DialogThread::instance().open(options, std::move(callback));
}

}  // namespace platform
