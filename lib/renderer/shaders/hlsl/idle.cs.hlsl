// Keeps the GPU awake without doing anything.

[numthreads(1, 1, 1)]
void CSMain() {}
