// The scene file reader: ".tlh" files hold the magic "tlh" and a zero byte,
// then a gzip stream of little-endian records (a version, a record count
// and object records laid out like the engine's scene objects). Files are
// opened through the current file system, so they may come from the disk or
// from a resource archive. A file whose sizes do not add up is rejected
// whole: what was read is freed and the caller gets null.
#ifndef ORQ_TLH_H
#define ORQ_TLH_H

#include "file_system.h"
#include "orq_math.h"

struct Camera;
struct KeyBlock;
struct Light;
struct Material;
struct Mesh;
struct SceneObject;
struct Skin;

// The oldest body version the reader takes.
#define TLH_MIN_VERSION 11
// Content bits of an object record: which blocks follow it.
enum TlhContent : u16 {
    TLH_TYPE_DATA = 0x1,
    TLH_KEYS = 0x2,
    TLH_SKIN = 0x4,
    TLH_FACE_IMAGES = 0x8,
};
// Mesh extraContent bits.
enum TlhExtra : u16 {
    TLH_EXTRA_TANGENTS = 0x1,
    TLH_EXTRA_SPECULARS = 0x2,
    TLH_EXTRA_ORIGINS = 0x4,
    TLH_EXTRA_NO_STRIP_NORMALS = 0x8,
};
// Offsets of the two 4-vectors of a box object's record, behind its head.
#define TLH_BOX_MIN 128
#define TLH_BOX_MAX 144

// The file's first mesh, or null (reports through the engine callback:
// code 4 for a file that cannot be opened, 10 for an old version, 7 for a
// rejected file). The caller owns the mesh: hand it to a scene object, or
// free it with tlh_FreeMesh.
Mesh *mesh_LoadTlhFile(const char *name);
// Frees a mesh the reader made, with its skin, keys and face images.
void tlh_FreeMesh(Mesh *mesh);
// Opens name through the current file system, checks its first 4 bytes
// against magic and opens the rest as a gzip read stream; 0 on failure.
FileHandle tlh_Open(const char *name, const char magic[4]);

// Reads n bytes of the stream (through a read-ahead buffer); the bytes read.
u32 tlh_Read(FileHandle h, void *buffer, u32 n);
// Closes a handle of tlh_Open.
i32 tlh_Close(FileHandle h);

// The block readers, on a gzip handle. Each returns its new record, or
// null (0 / -1 for the in-place readers) when the stream ends early or the
// block is malformed; nothing is left allocated then.
i32 tlh_ReadObject(FileHandle h, SceneObject *slot);
i32 tlh_ReadMatrix(FileHandle h, float matrix[16]);
i32 tlh_ReadTransform(FileHandle h, TransformKey *key);
float (*tlh_ReadVectors(u32 count, FileHandle h))[4];
Camera *tlh_ReadCamera(FileHandle h);
Light *tlh_ReadLight(FileHandle h);
void *tlh_ReadBox(FileHandle h);
Mesh *tlh_ReadMesh(FileHandle h);
Material *tlh_ReadMaterials(FileHandle h, u32 count);
KeyBlock *tlh_ReadKeys(FileHandle h);
// A skin for the mesh (its vertex count must match), or null: *rejected
// says whether the block was malformed or simply held no skin.
Skin *tlh_ReadSkin(FileHandle h, const Mesh *mesh, i32 *rejected);

// 1 when bytes more uncompressed bytes can still come from the stream (the
// bound deflate's best ratio puts on what is left of the file).
i32 tlh_StreamCanHold(FileHandle h, u64 bytes);

// Expands count matrices from the file's 4x3 layout (rotation rows, then
// the translation) to 4x4 with (0, 0, 0, 1) as the fourth column; dst may
// be src.
void matrix_Expand4x3(float (*dst)[16], const float (*src)[16], u32 count);

#endif
