// Face-image atlases: the small colour images that scene files attach to
// mesh faces, packed row by row into one texture per material when the
// scene's resources are loaded.
#ifndef ORQ_ATLAS_H
#define ORQ_ATLAS_H

#include "file_system.h"
#include "image.h"

struct Material;
struct Mesh;

// One face's image, in the mesh's face-image block, face after face; the
// pixels (width x height x 3 bytes, rows back to back) follow the record.
struct FaceImage {
    u16 width;  // texels
    u16 height; // texels
    u8 *pixels; // null when width or height is 0
};

// Bytes one face's record takes in a scene file's face-image block.
#define FACE_IMAGE_FILE_RECORD 8

// Reads a u32 byte count and that many bytes of face-image records from the
// stream (a gzip handle), one record per face of the mesh, and links them
// to the faces (polygon flag 0x40, the record in meshPositions). 0, or -1
// when the stream is short or the records do not fit their byte count;
// then nothing is attached.
i32 atlas_AttachFaceImages(Mesh *mesh, FileHandle stream);
// Atlas size for the faces of material m whose images cover area texels,
// and its pixels (24 bits); width and height stay 0 when the driver gives
// no size.
void atlas_Layout(Image *atlas, const Material *m, u32 area, const Mesh *mesh);
// Copies the face image into the atlas at column x, row y; the parts that
// fall outside the atlas are left out.
void atlas_Blit(Image *atlas, const FaceImage *image, u32 x, u32 y);
// Builds and uploads the atlas of every material of the mesh; 1.
i32 atlas_Build(Mesh *mesh);

#endif
