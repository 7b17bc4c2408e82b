#include <cstdio>
#include <cstdlib>

#include "main/program.h"

int main() {
    const int status = vantor::run_program();
    // Objects with static lifetime are still in use by threads that were never woken (blocked game
    // threads); end at once without destructors or exit handlers.
    std::fflush(nullptr);
    std::_Exit(status);
}
