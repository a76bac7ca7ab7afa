// <windows.h> for the renderer plug-ins' platform files, made to live beside
// the engine's shared records: the GDI function Polygon would hide the
// engine's Polygon record and the empty near/far macros would delete the
// viewport's and camera's fields, so the first is renamed while the header
// is read and the others are dropped after it.
#ifndef ORQ_RDC_WINDOWS_H
#define ORQ_RDC_WINDOWS_H

#define Polygon Win32GdiPolygon
#include <windows.h>
#undef Polygon
#undef near
#undef far

#endif
