// Operations whose stages have not joined the renderer yet. Until each is written with its stage
// it does nothing, so a display list that uses it runs on as if the command were not there; the
// stage replaces the line here with the real definition in a file of its own.

#include "zorv/gbi_handlers.h"
#include "zorv/state.h"

namespace Zorv {

#define ZORV_PENDING_HANDLER(name) \
    void name(State&, DisplayListCommand*&) {}

// With the sprite microcodes' objects and backgrounds.
ZORV_PENDING_HANDLER(S2DEX::G_BG_1CYC)
ZORV_PENDING_HANDLER(S2DEX::G_BG_COPY)
ZORV_PENDING_HANDLER(S2DEX::G_OBJ_RECTANGLE)
ZORV_PENDING_HANDLER(S2DEX::G_OBJ_SPRITE)
ZORV_PENDING_HANDLER(S2DEX::G_OBJ_MOVEMEM)
ZORV_PENDING_HANDLER(S2DEX::G_OBJ_RENDERMODE)
ZORV_PENDING_HANDLER(S2DEX::G_OBJ_LOADTXTR)
ZORV_PENDING_HANDLER(S2DEX::G_OBJ_LDTX_SPRITE)
ZORV_PENDING_HANDLER(S2DEX::G_OBJ_LDTX_RECT)
ZORV_PENDING_HANDLER(S2DEX::G_OBJ_LDTX_RECT_R)

#undef ZORV_PENDING_HANDLER

}  // namespace Zorv
