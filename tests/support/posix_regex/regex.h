#pragma once

// POSIX's regular expressions, the part GoogleTest's death tests use, for the Windows build, whose C
// library has none (GoogleTest's own fallback knows no groups or alternatives): extended expressions
// as glibc reads them, matched by std::regex.

#include <cstddef>

#define REG_EXTENDED 1

using regoff_t = long;

struct regex_t {
    void* compiled;
};

struct regmatch_t {
    regoff_t rm_so, rm_eo;
};

// 0 on success, else 1 (the pattern is no valid extended expression); `flags` must be REG_EXTENDED.
int regcomp(regex_t* regex, const char* pattern, int flags);
// 0 when the pattern matches somewhere in `text`, the first match in matches[0]; else 1.
int regexec(const regex_t* regex, const char* text, std::size_t count, regmatch_t* matches, int flags);
void regfree(regex_t* regex);
