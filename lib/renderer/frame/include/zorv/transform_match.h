#pragma once

// How one transform found again in the previous frame is interpolated for the frames drawn in
// between: which of its parts blend and which jump to the current frame, and, for decomposed
// transforms, the decompositions of the previous and the current matrix. The smaller records of
// texture tiles and look-at vectors, and the similarity of two transforms that the heuristic
// matcher ranks candidates by, sit beside it.

#include <cfloat>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "zorv/matrix.h"
#include "zorv/renderer_math.h"

namespace Zorv {

struct TransformMatch {
    // The newest decomposition is in `currentSlot`, the one before it in the other slot.
    Math::DecomposedTransform decompositions[2];
    Vector4 lastTranslationDelta;  // current minus previous row 3, at the last match
    float rotationAngle = 0.0f;    // radians, only when rotation is decided automatically
    uint8_t currentSlot = 0;
    uint8_t interpolateTranslation = 0;
    uint8_t interpolateRotation = 0;
    uint8_t interpolateScale = 0;
    uint8_t interpolateSkew = 0;
    uint8_t interpolatePerspective = 0;
    uint8_t decompose = 1;
    uint32_t previousIndex = 0;  // in the previous workload's transforms
    bool matched = false;

    // Carries the older record's history into a fresh record: its current decomposition, which
    // the next pushDecomposition makes the previous one, and everything else up to `decompose`;
    // not the index and the matched flag.
    void continueFrom(const TransformMatch& older) {
        // The next advance overwrites the other slot.
        decompositions[older.currentSlot] = older.decompositions[older.currentSlot];
        // The fields from the delta to `decompose` lie together: one copy, not one per field.
        constexpr size_t first = offsetof(TransformMatch, lastTranslationDelta);
        std::memcpy(reinterpret_cast<char*>(this) + first, reinterpret_cast<const char*>(&older) + first,
                    offsetof(TransformMatch, decompose) + 1 - first);
    }

    // The modes are a matrix group's: 0 never, 1 always, 2 decided from the movement.
    void decideTranslation(const Matrix4x4& previous, const Matrix4x4& current, uint8_t posMode);
    void decideRotation(const Matrix4x4& previous, const Matrix4x4& current, uint8_t rotMode, uint8_t scaMode,
                        uint8_t skewMode);
    void decidePerspective(const Matrix4x4&, const Matrix4x4&, uint8_t perspMode) {
        interpolatePerspective = perspMode == 1;
    }
    // Decomposes the current matrix into the other slot (or zeroes it for mode 0) and makes that
    // slot the current one.
    void pushDecomposition(const Matrix4x4& current, uint8_t decomposeMode);
    // pushDecomposition but for the decomposition itself, so that a batch of matches can
    // decompose together (Math::decomposeAll): the slot that the current matrix's decomposition
    // goes into, or nullptr for mode 0, whose slot is zeroed here.
    Math::DecomposedTransform* advanceDecomposition(uint8_t decomposeMode) {
        currentSlot ^= 1;
        decompose = decomposeMode;
        if (decomposeMode != 0) return &decompositions[currentSlot];
        decompositions[currentSlot] = Math::DecomposedTransform();
        return nullptr;
    }
    // The transform at `weight` between the previous (0) and the current (1) frame.
    Matrix4x4 interpolate(float weight, const Matrix4x4& previous, const Matrix4x4& current, bool slerp) const;
};

// What TransformMatch::decideTranslation and decideRotation take, for deciding many at once.
struct MatchDecision {
    TransformMatch* match = nullptr;
    const Matrix4x4* previous = nullptr;
    const Matrix4x4* current = nullptr;
    uint8_t rotMode = 0;
    uint8_t scaMode = 0;
    uint8_t skewMode = 0;
    uint8_t posMode = 0;
};

// decideTranslation of each, bit for bit, the movements of four at a time (eight with AVX2)
// measured together. On the given instruction set, AVX2 for AVX-512, or on SSE2 where the build
// or the processor lacks it.
void decideTranslations(const MatchDecision* decisions, size_t count,
                        Math::BatchInstructions instructions = Math::BatchInstructions::avx2);
// decideRotation of each, bit for bit, with the relative rotations of four at a time (eight with
// AVX2) measured together.
void decideRotations(const MatchDecision* decisions, size_t count,
                     Math::BatchInstructions instructions = Math::BatchInstructions::avx2);

// One RDP tile's coordinates uls, ult, lrs, lrt (10.2 values).
struct TileMatch {
    float delta[4] = {};  // per-frame change
    float base[4] = {};   // each current coordinate minus the older delta
    bool matched = false;
};

struct LookAtMatch {
    Vector4 deltaX;  // fourth value 0
    Vector4 deltaY;
    bool matched = false;
};

struct TransformDistance {
    float translationDistance = FLT_MAX;
    float rotationDifference = FLT_MAX;
    float projectedDistance = FLT_MAX;
    bool valid = false;
};

namespace Math {

// The determinant of the linear part: negative for a mirrored transform.
float upperLeftDeterminant(const Matrix4x4& m);
// The sum over rows 0 to 2 of 1 minus the cosine between the two matrices' rows: 0 when no row
// turned.
float rotationDifference(const Matrix4x4& a, const Matrix4x4& b);

// How far the current world transform is from the previous one: translation (extrapolated with
// the older record's last delta when there is one), the rows' change of direction and the
// distance on screen. Invalid when exactly one of the two is mirrored.
TransformDistance transformDistance(const Matrix4x4& currentWorld, const Matrix4x4& currentViewProj,
                                    const Matrix4x4& previousWorld, const Matrix4x4& previousViewProj,
                                    const TransformMatch* older);

}  // namespace Math
}  // namespace Zorv
