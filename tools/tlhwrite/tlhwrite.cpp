// tlhwrite: writes ".tlh" scene files from Wavefront OBJ models (with
// their MTL materials and texture names) and from generated geometry.
//   tlhwrite obj MODEL.obj OUT.tlh     an OBJ model and its MTL library
//   tlhwrite cube OUT.tlh [HALF]       a cube of half-size HALF (default 1)
//   tlhwrite sphere OUT.tlh            a textured UV sphere
//   tlhwrite tube OUT.tlh              a skinned tube with three bones
//   tlhwrite grid OUT.tlh              a flat grid of 65522 triangles
//   tlhwrite demo OUT.tlh              the program's model: the skinned tube
//                                      first, with a camera, a light, a box
//                                      and a cube
//   tlhwrite fixtures DIR              the test fixtures and fuzz seeds
// The same arguments always give the same bytes.
#include "tlh_writer.h"

#include <stdio.h>
#include <stdlib.h>

#include <fstream>
#include <map>
#include <sstream>
#include <tuple>

using namespace tlhw;

namespace {

// Returns false after printing a message when the file cannot be opened or written in full.
bool save(const std::string &path, const File &f)
{
    std::vector<uint8_t> bytes = encode(f);
    // Binary mode matters on Windows, where text mode would expand each newline byte in the
    // compressed data.
    FILE *out = fopen(path.c_str(), "wb");
    if (!out) {
        fprintf(stderr, "tlhwrite: cannot write %s\n", path.c_str());
        return false;
    }
    bool ok = fwrite(bytes.data(), 1, bytes.size(), out) == bytes.size();
    // fclose stands first so that it runs even after a short write. Its result counts because
    // buffered data may only reach the disk, and fail to, at this point.
    ok = fclose(out) == 0 && ok;
    if (!ok)
        fprintf(stderr, "tlhwrite: cannot write %s\n", path.c_str());
    return ok;
}

void addObject(File &f, const Object &o)
{
    Record r;
    r.object = o;
    f.records.push_back(r);
}

// Keeps the final slash so that a file name can be appended directly: "models/a.obj" gives
// "models/", and a bare "a.obj" gives an empty string.
std::string folderOf(const std::string &path)
{
    size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// Clamps before converting, then rounds to the nearest value: 0.5 gives 127.5 + 0.5 = 128.
uint8_t toByte(float v) { return (uint8_t)(v <= 0 ? 0 : v >= 1 ? 255 : (int)(v * 255.0f + 0.5f)); }

// Reads an MTL library: colours, shininess, opacity and the diffuse map name.
void readMtl(const std::string &path, std::vector<Material> &out, std::map<std::string, uint32_t> &numbers)
{
    // A library that cannot be opened yields no lines and no message. The model then goes on with
    // the materials it has, or with the default one.
    std::ifstream in(path);
    std::string line;
    Material *cur = nullptr;
    while (std::getline(in, line)) {
        std::istringstream s(line);
        std::string key;
        s >> key;
        if (key == "newmtl") {
            Material m;
            s >> m.name;
            m.flags = 0x2;
            out.push_back(m);
            // The number is taken after the push, so it counts from 1 as Face::material does and
            // leaves 0 for "no material". A repeated name points to its latest entry.
            numbers[m.name] = (uint32_t)out.size();
            // The pointer is taken afresh after each push_back, since growing the vector may move
            // the materials.
            cur = &out.back();
        } else if (!cur) {
            // Properties ahead of the first newmtl have no material to go to and are skipped.
            continue;
        } else if (key == "Kd" || key == "Ka" || key == "Ks") {
            float r = 0, g = 0, b = 0;
            s >> r >> g >> b;
            uint8_t *c = key == "Kd" ? cur->diffuse : key == "Ka" ? cur->ambient : cur->specular;
            c[0] = toByte(r), c[1] = toByte(g), c[2] = toByte(b);
        } else if (key == "Ns") {
            float ns = 0;
            s >> ns;
            cur->shininess = (uint8_t)(ns > 127 ? 127 : ns < 0 ? 0 : ns);
        } else if (key == "d") {
            float d = 1;
            s >> d;
            cur->opacity = toByte(d);
        } else if (key == "map_Kd") {
            std::string name;
            s >> name;
            // Only the file name is kept, with either kind of slash as separator: "maps/wood.png"
            // becomes "wood.png".
            size_t slash = name.find_last_of("/\\");
            cur->textures = {slash == std::string::npos ? name : name.substr(slash + 1)};
            // Bits 5-7 are cleared before the count of 1 goes in, so a second map_Kd for a
            // material replaces the name and the count stays right. Flags of 0x2 become 0x22.
            cur->flags = (cur->flags & ~0xe0u) | (1u << 5);
        }
    }
}

// Reads an OBJ model into one mesh: each distinct position, coordinate and
// normal triple becomes a vertex; polygons keep their corner count.
bool readObj(const std::string &path, Mesh &m)
{
    std::ifstream in(path);
    if (!in) {
        fprintf(stderr, "tlhwrite: cannot read %s\n", path.c_str());
        return false;
    }
    std::vector<float> v, vt, vn;
    // Maps a triple of position, coordinate and normal numbers to its vertex. order lists the same
    // triples by first appearance, which is the order of the vertices in the file.
    std::map<std::tuple<int, int, int>, uint32_t> vertices;
    std::map<std::string, uint32_t> numbers;
    uint32_t material = 0;
    bool anyUv = false, anyNormal = false;
    std::vector<std::tuple<int, int, int>> order;
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream s(line);
        std::string key;
        s >> key;
        if (key == "v" || key == "vn") {
            float x = 0, y = 0, z = 0;
            s >> x >> y >> z;
            auto &dst = key == "v" ? v : vn;
            dst.insert(dst.end(), {x, y, z});
        } else if (key == "vt") {
            float a = 0, b = 0;
            s >> a >> b;
            // v is turned over here, so 0 in the OBJ file becomes 1 in the mesh.
            vt.insert(vt.end(), {a, 1.0f - b});
        } else if (key == "mtllib") {
            std::string lib;
            s >> lib;
            // The library is looked for beside the model, not in the working directory. A further
            // mtllib line adds to the same list and its numbers carry on.
            readMtl(folderOf(path) + lib, m.materials, numbers);
        } else if (key == "usemtl") {
            std::string name;
            s >> name;
            // An unknown name gives 0, which is replaced by the first material once the file is
            // read. A name is known only when its mtllib line came earlier.
            material = numbers.count(name) ? numbers[name] : 0;
        } else if (key == "f") {
            Face f;
            f.material = material;
            std::string corner;
            while (s >> corner) {
                // OBJ numbers start at 1, so 0 marks a part the corner does not have.
                int iv = 0, it = 0, in_ = 0;
                const char *c = corner.c_str();
                // atoi stops at the slash, so "5/2/7" gives 5, 2 and 7. In "5//7" the coordinate
                // is skipped and stays 0.
                iv = atoi(c);
                const char *slash = strchr(c, '/');
                if (slash) {
                    if (slash[1] != '/')
                        it = atoi(slash + 1);
                    const char *second = strchr(slash + 1, '/');
                    if (second)
                        in_ = atoi(second + 1);
                }
                // A negative number counts back from the latest entry: with 8 positions read, -1
                // means 8. This has to be settled while reading, because the lists go on growing.
                auto fix = [](int i, size_t n) { return i < 0 ? (int)n + i + 1 : i; };
                iv = fix(iv, v.size() / 3), it = fix(it, vt.size() / 2), in_ = fix(in_, vn.size() / 3);
                // A corner without a valid position ends the whole read, since the copying below
                // would otherwise reach outside v.
                if (iv <= 0 || (size_t)iv > v.size() / 3)
                    return false;
                // Corners share a vertex only when all three numbers agree: "1/1/1" and "1/2/1"
                // become two vertices at one position.
                auto key3 = std::make_tuple(iv, it, in_);
                auto found = vertices.find(key3);
                uint32_t index;
                if (found == vertices.end()) {
                    index = (uint32_t)order.size();
                    vertices[key3] = index;
                    order.push_back(key3);
                } else {
                    index = found->second;
                }
                anyUv |= it > 0;
                anyNormal |= in_ > 0;
                f.indices.push_back(index);
            }
            // Lines with fewer than three corners make no face. This also keeps the size() - 2 in
            // the triangle count below from wrapping around.
            if (f.indices.size() >= 3)
                m.faces.push_back(f);
        }
    }
    // Vertex and face counts are 16-bit fields in the file, so anything larger is refused before
    // the counts are narrowed.
    if (order.size() > 65535 || m.faces.size() > 65535) {
        fprintf(stderr, "tlhwrite: %s is too large for one mesh\n", path.c_str());
        return false;
    }
    if (m.materials.empty())
        m.materials.push_back(plainMaterial("default", 200, 200, 200));
    // Faces without a material get the first one, which exists by now because of the default added
    // above.
    for (Face &f : m.faces)
        if (f.material == 0)
            f.material = 1;
    bool textured = false;
    for (const Material &mat : m.materials)
        textured |= ((mat.flags >> 5) & 7) != 0;
    // Numbers from 1 become offsets of three floats: position 3 is copied from elements 6 to 8.
    for (const auto &[iv, it, in_] : order) {
        m.positions.insert(m.positions.end(), v.begin() + 3 * (iv - 1), v.begin() + 3 * iv);
        // Normals are stored for all vertices or for none. A vertex without one gets +z as a
        // filler, because a gap would shift the normals of the vertices after it.
        if (anyNormal) {
            if (in_ > 0)
                m.normals.insert(m.normals.end(), vn.begin() + 3 * (in_ - 1), vn.begin() + 3 * in_);
            else
                m.normals.insert(m.normals.end(), {0, 0, 1});
        }
        // Coordinates are filled in the same way and dropped again below when they turn out not to
        // be needed.
        if (it > 0)
            m.vertexUvs.insert(m.vertexUvs.end(), vt.begin() + 2 * (it - 1), vt.begin() + 2 * it);
        else
            m.vertexUvs.insert(m.vertexUvs.end(), {0, 0});
    }
    m.vertexCount = (uint16_t)order.size();
    // A polygon of n corners counts as n - 2 triangles. The sum is kept in 32 bits and capped at
    // 65535, since polygons can exceed the 16-bit field even when the number of faces fits.
    uint32_t triangles = 0;
    for (const Face &f : m.faces)
        triangles += (uint32_t)f.indices.size() - 2;
    m.triangleCount = (uint16_t)(triangles > 65535 ? 65535 : triangles);
    // 0x180 is the pair of bits writeMesh wants for coordinates per vertex. They are set only when
    // a corner has a coordinate and a material has a texture.
    m.flags = (anyNormal ? 0x200 : 0) | ((anyUv && textured) ? 0x180 : 0);
    if (!(m.flags & 0x80))
        m.vertexUvs.clear();
    computeBounds(m);
    return true;
}

// A flat grid of 181 x 181 quads split into 65522 triangles.
Mesh grid()
{
    // 181 is the largest size that fits the 16-bit counts: 2 x 181 x 181 = 65522 triangles, while
    // 182 would give 66248. The 182 x 182 = 33124 vertices fit as well.
    const int n = 181;
    Mesh m;
    m.flags = 0x200;
    for (int y = 0; y <= n; y++)
        for (int x = 0; x <= n; x++) {
            m.positions.insert(m.positions.end(), {(float)x / n - 0.5f, (float)y / n - 0.5f, 0.0f});
            m.normals.insert(m.normals.end(), {0, 0, 1});
        }
    for (int y = 0; y < n; y++)
        for (int x = 0; x < n; x++) {
            // A row has n + 1 vertices, so b is the vertex one row on from a. The first quad has a
            // = 0 and b = 182 and splits into 0, 1, 183 and 0, 183, 182.
            uint32_t a = (uint32_t)(y * (n + 1) + x), b = a + n + 1;
            Face f1, f2;
            f1.indices = {a, a + 1, b + 1};
            f2.indices = {a, b + 1, b};
            m.faces.push_back(f1);
            m.faces.push_back(f2);
        }
    m.vertexCount = (uint16_t)(m.positions.size() / 3);
    m.triangleCount = (uint16_t)m.faces.size();
    m.materials.push_back(plainMaterial("grid", 128, 128, 128));
    computeBounds(m);
    return m;
}

// The camera fields all differ from the defaults in Object, so a reader that skips one or falls
// back on its default gives a visibly different result. Only the position is moved; the matrix
// stays the identity.
Object camera()
{
    Object o;
    o.setName("camera");
    o.type = CAMERA;
    o.head.position[2] = 10;
    o.cameraFlags = 0x1;
    o.nearPlane = -1.5f;
    o.farPlane = -900;
    o.aspect = 1.25f;
    o.fieldOfView = 900;
    return o;
}

// Each of the four colours has a different byte changed, which tells them apart if they are read
// in the wrong order or at the wrong offset.
Object light()
{
    Object o;
    o.setName("lamp");
    o.type = LIGHT;
    o.head.position[0] = 5, o.head.position[1] = 6, o.head.position[2] = 7;
    o.attenuation[0] = 1, o.attenuation[1] = 0.25f, o.attenuation[2] = 0.125f;
    o.spotExponent = 2, o.rangeStart = 3, o.rangeEnd = 30;
    o.nextToggle = 1234, o.onTime = 500, o.offTime = 250;
    o.outerCone = 700, o.innerCone = 300;
    o.colour0[0] = 1, o.ambient[1] = 2, o.diffuse[2] = 3, o.specular[3] = 4;
    o.lightKind = 1, o.lightFlags = 0x20, o.state = 0x4, o.flareAlpha = 99;
    return o;
}

Object box()
{
    Object o;
    o.setName("bounds");
    o.type = BOX;
    o.boxMin[0] = -1, o.boxMin[1] = -2, o.boxMin[2] = -3;
    o.boxMax[0] = 4, o.boxMax[1] = 5, o.boxMax[2] = 6;
    return o;
}

// A quad with four per-face images on two materials, with per-face
// texture coordinates: the atlas fixture.
Mesh imageQuads()
{
    Mesh m;
    // 0x100 without 0x80 keeps the coordinates with the faces.
    m.flags = 0x100;
    // The quads stand side by side along x and share no vertices, hence 16 of them.
    for (int q = 0; q < 4; q++)
        m.positions.insert(m.positions.end(), {(float)q, 0, 0, (float)q + 1, 0, 0, (float)q + 1, 1, 0, (float)q, 1, 0});
    Material a = plainMaterial("imagesA", 255, 255, 255);
    // The count is 1 but no name is given, so writeMaterial puts out one empty slot and a block
    // size of 0.
    a.flags |= 1u << 5;
    Material b = plainMaterial("imagesB", 255, 255, 255);
    m.materials = {a, b};
    for (uint32_t q = 0; q < 4; q++) {
        Face f;
        f.material = q < 3 ? 1 : 2;
        f.indices = {4 * q, 4 * q + 1, 4 * q + 2, 4 * q + 3};
        // The fourth quad has no coordinates. It is alone on the second material, so the set count
        // written for it is 0 and does not disturb the other three.
        if (q < 3)
            f.uvs = {{0, 0, 1, 0, 1, 1, 0, 1}};
        m.faces.push_back(f);
        FaceImage im;
        im.width = 16, im.height = 16;
        // The first and third bytes identify the quad and the second counts the pixels from 0 to
        // 255. Quad 2 has 90 and 120, so a misplaced image or pixel can be recognised by its
        // values.
        for (int i = 0; i < 16 * 16; i++)
            im.pixels.insert(im.pixels.end(), {(uint8_t)(40 * q + 10), (uint8_t)i, (uint8_t)(q * 60)});
        m.faceImages.push_back(im);
    }
    m.vertexCount = 16;
    m.triangleCount = 8;
    m.hasFaceImages = true;
    computeBounds(m);
    return m;
}

// Every block and field the format has, spread over a few objects: a
// camera first, then a mesh with every extra array, materials with texture
// names, per-face coordinates, keys and face images, then a second mesh
// with a skin, a light, a box, a dummy and a dropped non-object record.
File everything()
{
    File f;
    addObject(f, camera());
    Mesh m;
    m.head.matrix[9] = 1, m.head.matrix[10] = 2, m.head.matrix[11] = 3;
    m.head.position[0] = 1, m.head.position[1] = 2, m.head.position[2] = 3;
    m.head.rotation[0] = 0.5f, m.head.rotation[3] = 0.5f;
    // 0x200 brings the normals and 0x800 the colours. 0x80 is left out, so the coordinates come
    // from the faces.
    m.flags = 0x100 | 0x200 | 0x800 | 0x40;
    // Selects the tangents with the binormals, the second colours and the origins, in bit order.
    // The second colours also depend on the 0x800 above.
    m.extraContent = 0x1 | 0x2 | 0x4;
    m.vertexCount = 4;
    m.positions = {0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0};
    m.normals = {0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 1};
    m.tangents = {1, 0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0};
    m.binormals = {0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 1, 0};
    m.origins = {0, 1, 2, 3};
    m.colours = {0xff0000ffu, 0xff00ff00u, 0xffff0000u, 0xffffffffu};
    m.speculars = {1, 2, 3, 4};
    Material a = plainMaterial("twoNames", 10, 20, 30);
    a.flags |= 2u << 5;
    a.textures = {"base.png", "detail.png"};
    a.opacity = 200, a.shininess = 40, a.specularLevel = 50;
    a.specular[0] = 7;
    Material b = plainMaterial("gap", 1, 2, 3);
    b.flags |= 2u << 5;
    // The empty first slot keeps "second.jpg" in the second one.
    b.textures = {"", "second.jpg"};
    m.materials = {a, b};
    // The count byte comes before the first face and where the material
    // changes; material 0 is the first material, so the third face (number
    // 1) gets none and keeps the two sets of the second.
    Face f0, f1, f2;
    f0.material = 2;
    f0.flags = 0x200;
    f0.indices = {3, 2, 1, 0};
    f0.uvs = {{0.9f, 0.9f, 0.8f, 0.8f, 0.7f, 0.7f, 0.6f, 0.6f}, {0, 0, 0, 0, 0, 0, 0, 0}};
    f1.material = 0;
    f1.indices = {0, 1, 2};
    f1.uvs = {{0, 0, 1, 0, 1, 1}, {0.5f, 0.5f, 0.25f, 0.25f, 0.75f, 0.75f}};
    f2.material = 1;
    f2.indices = {0, 2, 3};
    f2.uvs = {{0, 0, 1, 1, 0, 1}, {0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f}};
    m.faces = {f0, f1, f2};
    // The quad counts as two triangles and the other two faces as one each.
    m.triangleCount = 4;
    m.hasKeys = true;
    m.keys.vertexCount = 4;
    m.keys.stamps = {10, 20};
    m.keys.weights = {{0.25f, 0.75f}, {1.0f, 0.0f}};
    // Twelve floats are three for each of the four vertices, and there are two targets to match
    // the two weights in each frame.
    m.keys.targets = {std::vector<float>(12, 2.0f), std::vector<float>(12, -1.0f)};
    m.hasFaceImages = true;
    FaceImage small;
    small.width = 2, small.height = 1, small.pixels = {1, 2, 3, 4, 5, 6};
    FaceImage empty;
    // The image without pixels sits in the middle, so a reader must step over its bare header to
    // find the third. The block is 14 + 8 + 14 = 36 bytes.
    m.faceImages = {small, empty, small};
    computeBounds(m);
    addObject(f, meshObject("first", m));
    addObject(f, meshObject("skinned", skinnedTube(0.5f, 2.0f, 3, 4, 3, 1)));
    addObject(f, light());
    addObject(f, box());
    Object dummy;
    // Exactly 16 characters, so the stored name has no terminating zero.
    dummy.setName("sixteen_chars_xx");
    dummy.head.position[1] = 9;
    addObject(f, dummy);
    // Written as two words and a head, 112 bytes in all. As the last record it can be dropped
    // without moving the ones before it.
    Record dropped;
    dropped.kind = 3;
    f.records.push_back(dropped);
    return f;
}

// The folder must already exist, since save() only opens files. After the first failure no further
// file is written, and false is returned.
bool fixtures(const std::string &dir)
{
    std::string d = dir + "/";
    Mesh c = cube(1.0f);
    File demoFile;
    bool ok = save(d + "cube.tlh", single(meshObject("cube", c))) && save(d + "everything.tlh", everything()) &&
              save(d + "images.tlh", single(meshObject("images", imageQuads()))) &&
              save(d + "tube.tlh", single(meshObject("tube", skinnedTube(0.25f, 3.0f, 7, 8, 3, 1))));
    // A file of an older version.
    File old = single(meshObject("cube", c));
    // Only the version number differs from cube.tlh; the layout that follows is the same.
    old.version = 10;
    ok = ok && save(d + "old.tlh", old);
    // A camera and no mesh.
    ok = ok && save(d + "nomesh.tlh", single(camera()));
    // A mesh without vertices.
    Mesh none;
    // The counts are set while vertexCount stays 0, so the header promises three materials and
    // five faces and the mesh ends right there.
    none.materialCount = 3, none.faceCount = 5;
    ok = ok && save(d + "novertices.tlh", single(meshObject("none", none)));
    return ok;
}

File demo()
{
    File f;
    // 13 rings lie 0.25 apart and the four bones stand at 0, 1, 2 and 3, so most rings are shared
    // between two bones. The bones are given the nodes 1 to 4.
    addObject(f, meshObject("tube", skinnedTube(0.3f, 3.0f, 13, 16, 4, 1)));
    addObject(f, camera());
    addObject(f, light());
    addObject(f, box());
    addObject(f, meshObject("cube", cube(0.5f)));
    return f;
}

} // namespace

// Returns 0 on success, 1 when reading or writing failed and 2 when the command line is not
// understood.
int main(int argc, char **argv)
{
    if (argc < 3) {
        fprintf(stderr, "usage: tlhwrite obj|cube|sphere|tube|grid|demo|fixtures ...\n");
        return 2;
    }
    std::string what = argv[1];
    if (what == "obj" && argc >= 4) {
        Mesh m;
        // A model that fails to load ends the program before the output is opened, so an existing
        // file of that name is left as it was.
        if (!readObj(argv[2], m))
            return 1;
        return save(argv[3], single(meshObject("model", m))) ? 0 : 1;
    }
    if (what == "cube")
        return save(argv[2], single(meshObject("cube", cube(argc > 3 ? (float)atof(argv[3]) : 1.0f)))) ? 0 : 1;
    if (what == "sphere")
        return save(argv[2], single(meshObject("sphere", sphere(1.0f, 16, 32)))) ? 0 : 1;
    if (what == "tube")
        return save(argv[2], single(meshObject("tube", skinnedTube(0.25f, 3.0f, 7, 8, 3, 1)))) ? 0 : 1;
    if (what == "grid")
        return save(argv[2], single(meshObject("grid", grid()))) ? 0 : 1;
    if (what == "demo")
        return save(argv[2], demo()) ? 0 : 1;
    if (what == "fixtures")
        return fixtures(argv[2]) ? 0 : 1;
    // An obj command without its output path also ends here, because its branch asks for both
    // paths.
    fprintf(stderr, "tlhwrite: unknown command %s\n", what.c_str());
    return 2;
}
