// Records of the RSP vertex passes as the frame's draw buffers hold them. Vectors are scalar
// members: a float3 member would move the structured buffers' offsets away from the C++ records.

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
