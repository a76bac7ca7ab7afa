// The Earth of the shell's scene drawn bump-mapped through the dot3
// specular shader script, when the renderer runs it.
#ifndef HALCYRA_DEMO_BUMP_H
#define HALCYRA_DEMO_BUMP_H

struct Mesh;

// Loads the shader once and gives the Earth's materials its programs and
// the relief's normal map in their second stage; without programs the
// materials stay as they are.
void bumpDemo_Load(Mesh *earth);
// Gives the shader back (after the scene that held the materials).
void bumpDemo_Release(void);

#endif
