// The destructors of thread_local objects, run when their thread ends while the objects still exist.
//
// GCC 12 for mingw-w64 keeps thread_local objects in emulated TLS, whose storage winpthreads frees
// through a thread-specific key's destructor when a thread ends. libstdc++'s __cxa_thread_atexit and
// mingw-w64's run the objects' destructors later than that, on freed memory, which corrupts the heap
// of a program whose threads end (the renderer's workers at shut-down). This one keeps each thread's
// destructors under a key created when the program is loaded, before emulated TLS creates its own:
// winpthreads runs key destructors in the order the keys were made, so these run first. It takes the
// place of libstdc++'s, which the link never pulls in (see CMakeLists.txt).

#include <pthread.h>

#include <cstdlib>
#include <mutex>

#include "win32.h"

namespace {

struct Destructor {
    void (*destroy)(void*);
    void* object;
    Destructor* next;
};

pthread_key_t destructors_key;
bool key_made = false;

// Runs the thread's destructors, the last registered first, and those they register in turn.
void run_destructors(void* first) {
    auto* list = static_cast<Destructor*>(first);
    while (list != nullptr) {
        pthread_setspecific(destructors_key, nullptr);
        while (list != nullptr) {
            Destructor* const done = list;
            list = list->next;
            done->destroy(done->object);
            delete done;
        }
        list = static_cast<Destructor*>(pthread_getspecific(destructors_key));
    }
}

// The main thread ends through exit, which runs no key destructors.
void run_main_thread_destructors() { run_destructors(pthread_getspecific(destructors_key)); }

void NTAPI on_module_event(PVOID, DWORD reason, PVOID) {
    if (reason == DLL_PROCESS_ATTACH && !key_made) {
        key_made = pthread_key_create(&destructors_key, run_destructors) == 0;
    }
}

}  // namespace

// Before the C run-time's own callbacks (.CRT$XLC on), and so before any static constructor.
extern "C" __attribute__((section(".CRT$XLB"), used)) const PIMAGE_TLS_CALLBACK platform_thread_local_exit =
    on_module_event;

extern "C" int __cxa_thread_atexit(void (*destroy)(void*), void* object, void*) {
    if (!key_made) {
        std::abort();
    }
    static std::once_flag at_exit;
    std::call_once(at_exit, [] { std::atexit(run_main_thread_destructors); });
    auto* entry = new Destructor{destroy, object, static_cast<Destructor*>(pthread_getspecific(destructors_key))};
    pthread_setspecific(destructors_key, entry);
    return 0;
}
