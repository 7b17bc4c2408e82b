// The luminance histogram's 64 bins of log2 luminance.

static const uint histogramBins = 64;

float luminance(float3 color) { return dot(color, float3(0.2126, 0.7152, 0.0722)); }
