// An empty library that stands in for one the program must find beside it but whose code its tested
// paths never call (the DirectX Shader Compiler's dxil.dll and dxcompiler.dll, which Debian lacks).
