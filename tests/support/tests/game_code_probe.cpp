// Built with the translated-code flags; the test reads the machine code these produce.

#ifdef __FAST_MATH__
#error "translated code must not be built with fast-math"
#endif

extern "C" {

__attribute__((noipa)) int game_code_probe_first(int value) { return value + 1; }

// Same body as the first: identical-code folding would merge the two.
__attribute__((noipa)) int game_code_probe_second(int value) { return value + 1; }

// a * b + c must round twice, as the console does, never fuse into one multiply-add.
__attribute__((noipa)) double game_code_probe_multiply_add(double a, double b, double c) { return a * b + c; }

}
