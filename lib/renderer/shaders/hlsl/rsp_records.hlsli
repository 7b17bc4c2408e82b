// Records of the RSP vertex passes as the frame's draw buffers hold them. Vectors are scalar
// members: a float3 member would move the structured buffers' offsets away from the C++ records.

// A transform as the renderer keeps it: row by row, for row vectors (mul(v, m)). Without
// row_major the default packing would read the rows as columns, which transposes the transform.
struct RSPTransform {
    row_major float4x4 m;
};

struct RSPViewport {
    float scaleX, scaleY, scaleZ;
    float translateX, translateY, translateZ;
};

struct RSPFog {
    float mul;
    float offset;
};

struct RSPLight {
    float posDirX, posDirY, posDirZ;
    float colR, colG, colB;
    float colcR, colcG, colcB;
    uint kc;
    uint kl;
    uint kq;
};

struct RSPLookAt {
    float xX, xY, xZ;
    float yX, yY, yZ;
};

struct RSPProcessCB {
    uint vertexStart;
    uint vertexCount;
    float prevFrameWeight;
    float curFrameWeight;
};

// The game's screen, whose clip space the RSP stage writes: x and y over w run from -1 to 1 across
// it, y up. The raster transform of each projection places it in the render target.
static const float2 consoleScreenHalf = float2(160.0, 120.0);
