// The ".tlh" writer behind tlhwrite: plain records for every block the
// format has, their little-endian serialisation, the gzip wrapping, and the
// generated models (cube, sphere, a skinned tube with bones). Counts are
// written as the records hold them, not derived from the arrays, so that
// the tests can also write files whose sizes do not add up.
#ifndef TLH_WRITER_H
#define TLH_WRITER_H

#include <stdint.h>
#include <string.h>
#include <zlib.h>

#include <cmath>
#include <string>
#include <vector>

namespace tlhw {

const float kPi = 3.14159265358979f;

// The three parts are stored side by side and none is computed from another: setting position does
// not touch the translation in matrix[9..11], so a caller who wants both must set both, as
// everything() does for its first mesh. The rotation default has its 1 in the last element.
struct Head {
    float matrix[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0}; // rotation rows, then the translation
    float position[3] = {0, 0, 0};
    float scale[3] = {1, 1, 1};
    float rotation[4] = {0, 0, 0, 1};
};

// The number of names written comes from the flags, not from the length of textures. A caller who
// adds a name must also set bits 5-7, as sphere() does with 1u << 5, or writeMaterial leaves the
// name out.
struct Material {
    std::string name;
    uint32_t flags = 0; // texture count in bits 5-7
    uint8_t opacity = 255, shading = 1, shininess = 0, specularLevel = 0;
    uint8_t ambient[3] = {0, 0, 0}, diffuse[3] = {200, 200, 200}, specular[3] = {0, 0, 0};
    std::vector<std::string> textures; // one per stage; "" leaves the slot empty
    int nameBlockSize = -1;            // -1: the sum of the names' lengths + 1
};

// Each entry of uvs is a flat list of twice as many floats as there are indices. The number of
// sets is not stored for every face, so neighbouring faces of one material must have equally many
// sets.
struct Face {
    uint16_t flags = 0;
    uint32_t material = 1; // 1..M, 0 the first material
    std::vector<uint32_t> indices;
    std::vector<std::vector<float>> uvs; // sets of indices.size() (u, v) pairs
};

// weights needs at least as many rows as stamps, because writeKeys walks the stamps and picks the
// row of the same index. The count overrides change only the numbers in the block's header, not
// how much data follows it.
struct Keys {
    uint32_t vertexCount = 0;
    int frameCount = -1;                     // -1: the number of stamps
    int targetCount = -1;                    // -1: the number of targets
    std::vector<uint32_t> stamps;            // one per frame
    std::vector<std::vector<float>> weights; // per frame, one per target
    std::vector<std::vector<float>> targets; // per target, vertexCount x 3
};

// The influence arrays are flat, with maxInfluences slots for each vertex in turn: with two slots,
// vertex v owns elements 2v and 2v + 1. boneNumbers counts within this skin's own bones, and
// boneNodes turns such a number into a scene node.
struct Skin {
    uint16_t vertexCount = 0, boneCount = 0, maxInfluences = 0;
    std::vector<uint16_t> influenceCounts; // vertexCount
    std::vector<std::vector<float>> bind;  // boneCount matrices of 12 floats
    std::vector<float> weights;            // vertexCount x maxInfluences
    std::vector<uint16_t> boneNumbers;     // vertexCount x maxInfluences
    std::vector<uint16_t> boneNodes;       // boneCount
};

struct FaceImage {
    uint16_t width = 0, height = 0;
    std::vector<uint8_t> pixels; // width x height x 3
};

// flags and extraContent decide which of the optional arrays reach the file. An array filled
// without its bit is left out, and a bit set over an empty array writes nothing in its place, so
// the two have to be kept in step by whoever fills the mesh. vertexCount is likewise set by hand
// after the positions.
struct Mesh {
    Head head;
    float centre[3] = {0, 0, 0}, radius = 0, boxMin[3] = {0, 0, 0}, boxMax[3] = {0, 0, 0};
    uint32_t flags = 0;
    uint16_t vertexCount = 0, triangleCount = 0, extraContent = 0;
    int materialCount = -1, faceCount = -1; // -1: the sizes of the lists
    std::vector<float> positions, vertexUvs, normals, tangents, binormals;
    std::vector<uint16_t> origins;
    std::vector<uint32_t> colours, speculars;
    std::vector<Material> materials;
    std::vector<Face> faces;
    bool hasKeys = false, hasSkin = false, hasFaceImages = false;
    Keys keys;
    Skin skin;
    std::vector<FaceImage> faceImages;
    int faceImageBytes = -1; // -1: the records' size
};

enum Type : uint16_t { CAMERA = 2, LIGHT = 3, DUMMY = 4, MESH = 5, BOX = 10 };

// type selects which group of fields is written, and the others are ignored. A mesh object takes
// its transform from mesh.head, so a change to the outer head has no effect on it.
struct Object {
    char name[16] = {};
    uint16_t flags = 0, type = DUMMY;
    int content = -1; // -1: type data plus the blocks the mesh has
    Head head;        // cameras, lights, boxes and other types
    // camera
    uint32_t cameraFlags = 0;
    float nearPlane = -1, farPlane = -1000, aspect = 4.0f / 3.0f;
    int32_t fieldOfView = 1024;
    // light
    float attenuation[3] = {1, 0, 0}, spotExponent = 0, rangeStart = 0, rangeEnd = 0;
    uint32_t nextToggle = 0, onTime = 0, offTime = 0;
    uint16_t outerCone = 0, innerCone = 0;
    uint8_t colour0[4] = {}, ambient[4] = {}, diffuse[4] = {255, 255, 255, 255}, specular[4] = {};
    uint8_t lightKind = 0, lightFlags = 0, state = 0, flareAlpha = 0;
    // box
    float boxMin[3] = {0, 0, 0}, boxMax[3] = {0, 0, 0};
    Mesh mesh;

    // A name of 16 bytes or more fills the array and leaves no terminating zero. Bytes past a
    // shorter name are not cleared, so the zero padding relies on the array being fresh from its
    // initialiser.
    void setName(const std::string &n) { memcpy(name, n.data(), n.size() < sizeof name ? n.size() : sizeof name); }
};

// With a kind other than 0 only object.head is written, and the name, type and blocks of the
// object are passed over.
struct Record {
    uint32_t kind = 0; // 0 an object; others a dropped matrix and transform
    Object object;
};

struct File {
    uint32_t version = 11;
    int recordCount = -1; // -1: the size of the list
    std::vector<Record> records;
};

// ---- serialisation ----

class Out {
public:
    std::vector<uint8_t> bytes;
    // Values are copied just as they lie in memory, so the little-endian layout comes from the
    // byte order of the machine that runs this. Writing field by field also keeps struct padding
    // out of the file.
    void raw(const void *p, size_t n) { bytes.insert(bytes.end(), (const uint8_t *)p, (const uint8_t *)p + n); }
    void u8(uint8_t v) { bytes.push_back(v); }
    void u16(uint16_t v) { raw(&v, 2); }
    void u32(uint32_t v) { raw(&v, 4); }
    void f32(float v) { raw(&v, 4); }
    void floats(const float *v, size_t n) { raw(v, n * 4); }
    void floats(const std::vector<float> &v) { raw(v.data(), v.size() * 4); }
};

// A head takes 104 bytes: 48 for the matrix, 16 of zeros, then 12, 12 and 16 for position, scale
// and rotation.
inline void writeHead(Out &o, const Head &h)
{
    o.floats(h.matrix, 12);
    // These four zero words are part of the layout; without them everything after the matrix would
    // sit 16 bytes too early.
    for (int i = 0; i < 4; i++)
        o.u32(0);
    o.floats(h.position, 3);
    o.floats(h.scale, 3);
    o.floats(h.rotation, 4);
}

inline void writeMaterial(Out &o, const Material &m)
{
    // The zeroed array pads a short name, and one of 16 bytes or more is cut without a terminator.
    char name[16] = {};
    memcpy(name, m.name.data(), m.name.size() < sizeof name ? m.name.size() : sizeof name);
    o.raw(name, 16);
    o.u32(m.flags);
    o.u8(m.opacity), o.u8(m.shading), o.u8(m.shininess), o.u8(m.specularLevel);
    o.raw(m.ambient, 3), o.raw(m.diffuse, 3), o.raw(m.specular, 3);
    // Three bits allow at most seven names. Flags of 0x44 give (0x44 >> 5) & 7 = 2, and the names
    // "base.png" and "detail.png" then make a block of 9 + 11 = 20.
    uint32_t n = (m.flags >> 5) & 7, block = 0;
    for (uint32_t i = 0; i < n && i < m.textures.size(); i++)
        if (!m.textures[i].empty())
            block += (uint32_t)m.textures[i].size() + 1;
    o.u16((uint16_t)(m.nameBlockSize >= 0 ? m.nameBlockSize : block));
    // The loop runs to the count in the flags even when the list is shorter, and a slot without a
    // name becomes a single zero length byte. Such a slot adds nothing to the block size above: ""
    // and "second.jpg" give 11, though 12 bytes follow. The length goes into one byte, so a name
    // must stay within 255.
    for (uint32_t i = 0; i < n; i++) {
        std::string t = i < m.textures.size() ? m.textures[i] : std::string();
        o.u8((uint8_t)t.size());
        o.raw(t.data(), t.size());
    }
}

inline void writeMesh(Out &o, const Mesh &m)
{
    writeHead(o, m.head);
    o.floats(m.centre, 3);
    o.f32(m.radius);
    o.floats(m.boxMin, 3);
    o.floats(m.boxMax, 3);
    o.u32(m.flags);
    o.u16(m.vertexCount);
    o.u16((uint16_t)(m.materialCount >= 0 ? m.materialCount : (int)m.materials.size()));
    o.u16((uint16_t)(m.faceCount >= 0 ? m.faceCount : (int)m.faces.size()));
    o.u16(m.triangleCount);
    o.u16(m.extraContent);
    // Without vertices the mesh ends after its counts, even when those counts claim materials and
    // faces.
    if (m.vertexCount == 0)
        return;
    o.floats(m.positions);
    for (const Material &mat : m.materials)
        writeMaterial(o, mat);
    // Both bits are needed for coordinates per vertex. With 0x100 alone, as in imageQuads(), the
    // coordinates travel with the faces instead.
    if ((m.flags & 0x100) && (m.flags & 0x80))
        o.floats(m.vertexUvs);
    // Bit 0x800000 also brings in the normals unless extraContent has 0x8. The change is made to a
    // copy after the header went out, so the file still shows the flags as the caller set them.
    uint32_t flags = m.flags;
    if (!(m.extraContent & 0x8) && (flags & 0x800000))
        flags |= 0x200;
    if (flags & 0x200)
        o.floats(m.normals);
    if (m.extraContent & 0x1) {
        o.floats(m.tangents);
        o.floats(m.binormals);
    }
    if (m.extraContent & 0x4)
        o.raw(m.origins.data(), m.origins.size() * 2);
    // The second colour array is nested in the first: extraContent bit 0x2 has no effect unless
    // 0x800 is set too.
    if (flags & 0x800) {
        o.raw(m.colours.data(), m.colours.size() * 4);
        if (m.extraContent & 0x2)
            o.raw(m.speculars.data(), m.speculars.size() * 4);
    }
    bool anyZero = false;
    // All face headers come first as one table, and the indices and coordinates follow in a second
    // pass over the same order. The two loops must therefore visit the faces alike.
    for (const Face &f : m.faces) {
        o.u16((uint16_t)f.indices.size());
        o.u16(f.flags);
        o.u32(f.material);
        anyZero |= f.material == 0;
    }
    // The set count goes before the first face of each run of one material
    // (material numbers 0 and 1 are the same material).
    long current = anyZero ? 0 : -1;
    for (const Face &f : m.faces) {
        // Numbers become zero-based here, so 0 and 1 both give 0. In imageQuads() the materials 1,
        // 1, 1, 2 give 0, 0, 0, 1: the first face writes a count of 1, the next two write none,
        // and the fourth writes 0 because it has no sets.
        long mat = f.material ? (long)f.material - 1 : 0;
        if (mat != current) {
            o.u8((uint8_t)f.uvs.size());
            current = mat;
        }
        o.raw(f.indices.data(), f.indices.size() * 4);
        for (const auto &set : f.uvs)
            o.floats(set);
    }
}

// The four header words are followed by one stamp and its weights per frame, then by the targets.
// Two frames and two targets of four vertices take 16 + 2 x 12 + 2 x 48 = 136 bytes.
inline void writeKeys(Out &o, const Keys &k)
{
    o.u32((uint32_t)(k.frameCount >= 0 ? k.frameCount : (int)k.stamps.size()));
    o.u32(k.vertexCount);
    o.u32((uint32_t)(k.targetCount >= 0 ? k.targetCount : (int)k.targets.size()));
    o.u32(0);
    for (size_t f = 0; f < k.stamps.size(); f++) {
        o.u32(k.stamps[f]);
        o.floats(k.weights[f]);
    }
    for (const auto &t : k.targets)
        o.floats(t);
}

inline void writeSkin(Out &o, const Skin &s)
{
    o.u16(0);
    o.u16(s.vertexCount), o.u16(s.boneCount), o.u16(s.maxInfluences);
    // A skin without vertices is just its four 16-bit header fields.
    if (s.vertexCount == 0)
        return;
    o.raw(s.influenceCounts.data(), s.influenceCounts.size() * 2);
    for (const auto &b : s.bind) {
        o.floats(b);
        // The zeros pad each 48-byte matrix to 64 bytes, the same padding that writeHead puts
        // after its matrix.
        for (int i = 0; i < 4; i++)
            o.u32(0);
    }
    o.floats(s.weights);
    o.raw(s.boneNumbers.data(), s.boneNumbers.size() * 2);
    o.raw(s.boneNodes.data(), s.boneNodes.size() * 2);
}

inline void writeFaceImages(Out &o, const Mesh &m)
{
    // The images are gathered in a buffer of their own because their total size has to stand
    // before them. Four images of 16 x 16 take 4 x (8 + 768) = 3104 bytes.
    Out block;
    for (const FaceImage &im : m.faceImages) {
        block.u16(im.width), block.u16(im.height), block.u32(0);
        // An image with a zero side keeps its 8-byte header, so the images after it keep their
        // place in the sequence.
        if (im.width && im.height)
            block.raw(im.pixels.data(), im.pixels.size());
    }
    o.u32((uint32_t)(m.faceImageBytes >= 0 ? m.faceImageBytes : (int)block.bytes.size()));
    o.raw(block.bytes.data(), block.bytes.size());
}

inline void writeObject(Out &o, const Object &ob)
{
    o.raw(ob.name, 16);
    o.u16(ob.flags), o.u16(ob.type);
    uint16_t content = 0x1;
    if (ob.type == MESH)
        content |= (ob.mesh.hasKeys ? 0x2 : 0) | (ob.mesh.hasSkin ? 0x4 : 0) | (ob.mesh.hasFaceImages ? 0x8 : 0);
    // The override replaces the whole mask and also steers the writing below. Clearing bit 0x1
    // leaves out the type data, and setting a block bit writes that block from ob.mesh whatever
    // the type is.
    if (ob.content >= 0)
        content = (uint16_t)ob.content;
    o.u16(content);
    if (content & 0x1) {
        switch (ob.type) {
        case CAMERA:
            writeHead(o, ob.head);
            o.u32(ob.cameraFlags), o.f32(ob.nearPlane), o.f32(ob.farPlane), o.f32(ob.aspect);
            o.u32((uint32_t)ob.fieldOfView), o.u16(0);
            break;
        case LIGHT:
            writeHead(o, ob.head);
            o.floats(ob.attenuation, 3), o.f32(ob.spotExponent), o.f32(ob.rangeStart), o.f32(ob.rangeEnd);
            o.u32(ob.nextToggle), o.u32(ob.onTime), o.u32(ob.offTime), o.u16(ob.outerCone), o.u16(ob.innerCone);
            o.raw(ob.colour0, 4), o.raw(ob.ambient, 4), o.raw(ob.diffuse, 4), o.raw(ob.specular, 4);
            o.u8(ob.lightKind), o.u8(ob.lightFlags), o.u8(ob.state), o.u8(ob.flareAlpha), o.u16(0);
            break;
        case MESH: writeMesh(o, ob.mesh); break;
        case BOX:
            writeHead(o, ob.head);
            o.floats(ob.boxMin, 3), o.floats(ob.boxMax, 3), o.u16(0);
            break;
        default: writeHead(o, ob.head); break;
        }
    }
    // The blocks carry no tags of their own, so their order is fixed: keys, then skin, then face
    // images, with the mask telling which are there.
    if (content & 0x2)
        writeKeys(o, ob.mesh.keys);
    if (content & 0x4)
        writeSkin(o, ob.mesh.skin);
    if (content & 0x8)
        writeFaceImages(o, ob.mesh);
}

inline std::vector<uint8_t> body(const File &f)
{
    Out o;
    o.u32(f.version);
    o.u32((uint32_t)(f.recordCount >= 0 ? f.recordCount : (int)f.records.size()));
    for (const Record &r : f.records) {
        // Each record starts with a zero word and its kind, ahead of either form of content.
        o.u32(0);
        o.u32(r.kind);
        if (r.kind != 0)
            writeHead(o, r.object.head);
        else
            writeObject(o, r.object);
    }
    return o.bytes;
}

// The magic and a gzip stream of the body (no name, no time stamp, so the
// same body always gives the same bytes).
inline std::vector<uint8_t> wrap(const std::vector<uint8_t> &body)
{
    std::vector<uint8_t> out = {'t', 'l', 'h', 0};
    z_stream z;
    memset(&z, 0, sizeof z);
    // Adding 16 to the window bits makes zlib write a gzip wrapper instead of its own, and 15 is
    // the largest window.
    deflateInit2(&z, 9, Z_DEFLATED, 15 + 16, 9, Z_DEFAULT_STRATEGY);
    gz_header header;
    memset(&header, 0, sizeof header);
    // 255 is gzip's value for an unknown system. Left to itself zlib would store the platform it
    // was built for, and the bytes would differ between machines. The header has to be set after
    // deflateInit2 and before the first deflate, and must stay alive until then, since zlib keeps
    // only the pointer.
    header.os = 255;
    deflateSetHeader(&z, &header);
    // The bound is asked for once the header is set, so that it covers the header too. With that
    // much room a single deflate call with Z_FINISH can complete the stream.
    std::vector<uint8_t> buffer(deflateBound(&z, (uLong)body.size()) + 64);
    z.next_in = (Bytef *)body.data();
    z.avail_in = (uInt)body.size();
    z.next_out = buffer.data();
    z.avail_out = (uInt)buffer.size();
    deflate(&z, Z_FINISH);
    // Only total_out bytes of the oversized buffer are used. The four magic bytes stay outside the
    // compressed stream, so a reader has to step over them before it unpacks.
    out.insert(out.end(), buffer.data(), buffer.data() + z.total_out);
    deflateEnd(&z);
    return out;
}

inline std::vector<uint8_t> encode(const File &f) { return wrap(body(f)); }

// A file of one record holding the object.
inline File single(const Object &o)
{
    File f;
    Record r;
    r.object = o;
    f.records.push_back(r);
    return f;
}

// ---- generated geometry ----

// Centre, radius and box of the positions.
inline void computeBounds(Mesh &m)
{
    size_t n = m.positions.size() / 3;
    for (int c = 0; c < 3; c++) {
        // An empty mesh gets a box, centre and radius of zero instead of the huge starting values.
        float lo = n ? 1e30f : 0, hi = n ? -1e30f : 0;
        for (size_t v = 0; v < n; v++) {
            lo = std::fmin(lo, m.positions[3 * v + c]);
            hi = std::fmax(hi, m.positions[3 * v + c]);
        }
        m.boxMin[c] = lo, m.boxMax[c] = hi, m.centre[c] = (lo + hi) * 0.5f;
    }
    // The radius needs a second pass because it is measured from the centre of the finished box.
    // Squares are compared and one root is taken at the end: a cube of half-size 1 gives the root
    // of 3, about 1.73.
    float r2 = 0;
    for (size_t v = 0; v < n; v++) {
        float d = 0;
        for (int c = 0; c < 3; c++)
            d += (m.positions[3 * v + c] - m.centre[c]) * (m.positions[3 * v + c] - m.centre[c]);
        r2 = std::fmax(r2, d);
    }
    m.radius = std::sqrt(r2);
}

inline Material plainMaterial(const std::string &name, uint8_t r, uint8_t g, uint8_t b)
{
    Material mat;
    mat.name = name;
    mat.flags = 0x4; // lit, smooth
    mat.shading = 5;
    mat.diffuse[0] = r, mat.diffuse[1] = g, mat.diffuse[2] = b;
    // Ambient is a quarter of the diffuse colour in whole numbers, so 200, 120, 40 becomes 50, 30,
    // 10.
    mat.ambient[0] = r / 4, mat.ambient[1] = g / 4, mat.ambient[2] = b / 4;
    return mat;
}

// A cube of half-size h: 24 vertices (four a side, with their normals),
// 12 triangles, one material.
inline Mesh cube(float h)
{
    // The third entry is the axis a side faces and the first two span it. The triples are cyclic,
    // which keeps the handedness the same on each axis.
    static const int axes[6][3] = {{0, 1, 2}, {0, 1, 2}, {1, 2, 0}, {1, 2, 0}, {2, 0, 1}, {2, 0, 1}};
    Mesh m;
    m.flags = 0x200;
    for (int side = 0; side < 6; side++) {
        float sign = side % 2 ? -1.0f : 1.0f;
        const int *ax = axes[side];
        static const float corners[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
        for (int c = 0; c < 4; c++) {
            float p[3], n[3] = {0, 0, 0};
            p[ax[2]] = sign * h;
            // Multiplying by the sign mirrors the first axis on the negative sides. Without it
            // their corners would run the other way round and those triangles would face inwards.
            p[ax[0]] = corners[c][0] * h * sign;
            p[ax[1]] = corners[c][1] * h;
            n[ax[2]] = sign;
            m.positions.insert(m.positions.end(), p, p + 3);
            m.normals.insert(m.normals.end(), n, n + 3);
        }
        uint32_t b = (uint32_t)side * 4;
        Face f1, f2;
        // Both triangles share the diagonal from corner 0 to corner 2.
        f1.indices = {b, b + 1, b + 2};
        f2.indices = {b, b + 2, b + 3};
        m.faces.push_back(f1);
        m.faces.push_back(f2);
    }
    m.vertexCount = 24;
    m.triangleCount = 12;
    m.materials.push_back(plainMaterial("cube", 200, 120, 40));
    computeBounds(m);
    return m;
}

// A UV sphere of the radius with the given rings and segments, as
// triangles, with normals and per-vertex texture coordinates.
inline Mesh sphere(float radius, int rings, int segments)
{
    Mesh m;
    m.flags = 0x200 | 0x100 | 0x80;
    // Both loops include their end value, so a row has one vertex more than there are segments.
    // The first and last lie at the same place but carry u = 0 and u = 1, which lets the texture
    // close without running backwards. 16 rings and 32 segments give 17 x 33 = 561 vertices.
    for (int r = 0; r <= rings; r++) {
        float theta = kPi * r / rings;
        for (int s = 0; s <= segments; s++) {
            float phi = 2.0f * kPi * s / segments;
            float n[3] = {std::sin(theta) * std::cos(phi), std::cos(theta), std::sin(theta) * std::sin(phi)};
            for (int c = 0; c < 3; c++) {
                m.positions.push_back(radius * n[c]);
                m.normals.push_back(n[c]);
            }
            m.vertexUvs.push_back((float)s / segments);
            m.vertexUvs.push_back((float)r / rings);
        }
    }
    for (int r = 0; r < rings; r++)
        for (int s = 0; s < segments; s++) {
            // b lies one row below a. With 32 segments the first quad has a = 0 and b = 33, giving
            // the triangles 0, 33, 1 and 1, 33, 34.
            uint32_t a = (uint32_t)(r * (segments + 1) + s), b = a + (uint32_t)segments + 1;
            Face f1, f2;
            f1.indices = {a, b, a + 1};
            f2.indices = {a + 1, b, b + 1};
            m.faces.push_back(f1);
            m.faces.push_back(f2);
        }
    m.vertexCount = (uint16_t)(m.positions.size() / 3);
    m.triangleCount = (uint16_t)m.faces.size();
    Material mat = plainMaterial("sphere", 90, 140, 230);
    mat.flags |= 1u << 5;
    mat.textures = {"earth.jpg"};
    m.materials.push_back(mat);
    computeBounds(m);
    return m;
}

// A tube along +y of the radius and length, in rings of segments vertices,
// skinned to bones placed along it (bone i at y = length * i / (bones - 1));
// each ring follows the two bones nearest it with linear weights. Bone i
// is scene node firstBoneNode + i.
inline Mesh skinnedTube(float radius, float length, int rings, int segments, int bones, uint16_t firstBoneNode)
{
    Mesh m;
    m.flags = 0x200;
    for (int r = 0; r < rings; r++) {
        // rings and bones must both be at least 2, since positions along the tube are divided by
        // rings - 1 and bones - 1.
        float y = length * r / (rings - 1);
        for (int s = 0; s < segments; s++) {
            float phi = 2.0f * kPi * s / segments;
            float n[3] = {std::cos(phi), 0, std::sin(phi)};
            m.positions.insert(m.positions.end(), {radius * n[0], y, radius * n[2]});
            m.normals.insert(m.normals.end(), n, n + 3);
        }
    }
    for (int r = 0; r + 1 < rings; r++)
        for (int s = 0; s < segments; s++) {
            // The remainder joins the last segment back to the first, so unlike the sphere a ring
            // has no doubled vertex: with 8 segments, s = 7 links to vertex 0 of the ring.
            uint32_t a = (uint32_t)(r * segments + s), b = (uint32_t)(r * segments + (s + 1) % segments);
            Face f1, f2;
            f1.indices = {a, b + (uint32_t)segments, b};
            f2.indices = {a, a + (uint32_t)segments, b + (uint32_t)segments};
            m.faces.push_back(f1);
            m.faces.push_back(f2);
        }
    m.vertexCount = (uint16_t)(m.positions.size() / 3);
    m.triangleCount = (uint16_t)m.faces.size();
    m.materials.push_back(plainMaterial("tube", 60, 200, 90));
    computeBounds(m);
    m.hasSkin = true;
    Skin &k = m.skin;
    k.vertexCount = m.vertexCount;
    k.boneCount = (uint16_t)bones;
    k.maxInfluences = 2;
    for (int b = 0; b < bones; b++) {
        // Nine rotation values come first, then the translation, as in Head. Three bones on a tube
        // of length 3 stand at y = 0, 1.5 and 3.
        k.bind.push_back({1, 0, 0, 0, 1, 0, 0, 0, 1, 0, length * b / (bones - 1), 0});
        k.boneNodes.push_back((uint16_t)(firstBoneNode + b));
    }
    for (int v = 0; v < m.vertexCount; v++) {
        float y = m.positions[3 * v + 1];
        // The height becomes a position counted in bones. With length 3 and three bones, y = 1
        // gives 0.667: bone 0 with weight 0.333 and bone 1 with 0.667.
        float at = y / length * (bones - 1);
        int b0 = (int)std::floor(at);
        // The top ring falls exactly on the last bone, and stepping back one keeps b0 + 1 a valid
        // bone. At y = 3 in the same tube, 2 becomes 1 and t is 1, so the whole weight goes to
        // bone 2.
        if (b0 >= bones - 1)
            b0 = bones - 2;
        float t = at - b0;
        k.influenceCounts.push_back(2);
        k.weights.push_back(1.0f - t);
        k.weights.push_back(t);
        k.boneNumbers.push_back((uint16_t)b0);
        k.boneNumbers.push_back((uint16_t)(b0 + 1));
    }
    return m;
}

inline Object meshObject(const std::string &name, const Mesh &m)
{
    Object o;
    o.setName(name);
    // The type has to be set, because an object starts as a DUMMY and writeObject would then write
    // neither the mesh nor its blocks.
    o.type = MESH;
    o.mesh = m;
    return o;
}

} // namespace tlhw

#endif
