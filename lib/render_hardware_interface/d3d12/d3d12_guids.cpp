// The interface ids of Direct3D 12 and DXGI, defined once for the whole back end: the headers declare
// them, and INITGUID makes this one file define them. The back end names interfaces by these IID_
// constants, never by __uuidof.
#define INITGUID
#include "d3d12_native.h"
