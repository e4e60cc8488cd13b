// The owner of the fixed-function switches: what it last set, and which of it is still true.
#define GL_GLEXT_PROTOTYPES 1
#include "gfx/glstate.h"

#include <GL/glext.h>

#include "resources/texture.h"

unsigned glstate_calls = 0;

namespace {

GlState have;          // what the owner last set
unsigned known = 0;    // the fields of have that are still true (GlField bits)
bool cullFaceKnown = false;   // have.cullFace was set (it is kept while culling is off)

void enable(GLenum what, bool on)
{
    if (on) glEnable(what);
    else glDisable(what);
    ++glstate_calls;
}

// The one target enabled on a unit. Only the owner turns on the 1D and cube map targets, and it
// turns them off again before anything can make it forget them, so when what was on is
// unknown only 2D texturing is taken to be possibly on.
void set_texture(int unit, GLenum want, GLenum had, bool wasKnown)
{
    const int active = tex_cache.unit;
    if (active != unit) tex_activeUnit(unit);
    const GLenum off = wasKnown ? had : GLenum(GL_TEXTURE_2D);
    if (off && off != want) enable(off, false);
    if (want) enable(want, true);
    if (active != unit) tex_activeUnit(active);
}

void set_lighting(bool on)
{
    enable(GL_LIGHTING, on);
    enable(GL_LIGHT0, on);
}

void set_texGen(GLenum coordinate, GLenum generate, bool on)
{
    if (on) glTexGeni(coordinate, GL_TEXTURE_GEN_MODE, GL_SPHERE_MAP);
    enable(generate, on);
}

void set_cull(const GlState& want)
{
    if (want.cull && (!cullFaceKnown || want.cullFace != have.cullFace)) {
        glCullFace(want.cullFace);
        ++glstate_calls;
        have.cullFace = want.cullFace;
        cullFaceKnown = true;
    }
    if (!(known & kGlCull) || want.cull != have.cull) enable(GL_CULL_FACE, want.cull);
}

// One field: set when the mask names it and it is unknown or different.
template <typename Same, typename Set>
void field(unsigned mask, GlField bit, Same&& same, Set&& set)
{
    if (!(mask & bit)) return;
    if ((known & bit) && same()) return;
    set();
    known |= bit;
}

}   // namespace

void glstate_apply(const GlState& w, unsigned mask)
{
    GlState& h = have;
    for (int unit : {0, 1}) {
        const GlField bit = unit == 0 ? kGlTexture0 : kGlTexture1;
        field(mask, bit, [&] { return w.texture[unit] == h.texture[unit]; }, [&] {
            set_texture(unit, w.texture[unit], h.texture[unit], known & bit);
            h.texture[unit] = w.texture[unit];
        });
    }
    field(mask, kGlLighting, [&] { return w.lighting == h.lighting; }, [&] { set_lighting(h.lighting = w.lighting); });
    field(mask, kGlShadeModel, [&] { return w.shadeModel == h.shadeModel; }, [&] {
        glShadeModel(h.shadeModel = w.shadeModel);
        ++glstate_calls;
    });
    field(mask, kGlPolygonMode, [&] { return w.polygonMode == h.polygonMode; }, [&] {
        glPolygonMode(GL_FRONT_AND_BACK, h.polygonMode = w.polygonMode);
        ++glstate_calls;
    });
    field(mask, kGlLineWidth, [&] { return w.lineWidth == h.lineWidth; }, [&] {
        glLineWidth(h.lineWidth = w.lineWidth);
        ++glstate_calls;
    });
    field(mask, kGlPointSize, [&] { return w.pointSize == h.pointSize; }, [&] {
        glPointSize(h.pointSize = w.pointSize);
        ++glstate_calls;
    });
    field(mask, kGlTexGen, [&] { return w.texGenS == h.texGenS && w.texGenT == h.texGenT; }, [&] {
        const bool wasKnown = known & kGlTexGen;
        if (!wasKnown || w.texGenS != h.texGenS) set_texGen(GL_S, GL_TEXTURE_GEN_S, h.texGenS = w.texGenS);
        if (!wasKnown || w.texGenT != h.texGenT) set_texGen(GL_T, GL_TEXTURE_GEN_T, h.texGenT = w.texGenT);
    });
    field(mask, kGlCull, [&] { return w.cull == h.cull && (!w.cull || w.cullFace == h.cullFace); }, [&] {
        set_cull(w);
        h.cull = w.cull;
    });
    field(mask, kGlRescaleNormal, [&] { return w.rescaleNormal == h.rescaleNormal; },
          [&] { enable(GL_RESCALE_NORMAL, h.rescaleNormal = w.rescaleNormal); });
    field(mask, kGlBlend, [&] { return w.blend == h.blend; }, [&] { enable(GL_BLEND, h.blend = w.blend); });
    field(mask, kGlBlendFunc, [&] { return w.blendSrc == h.blendSrc && w.blendDst == h.blendDst; }, [&] {
        glBlendFunc(h.blendSrc = w.blendSrc, h.blendDst = w.blendDst);
        ++glstate_calls;
    });
    field(mask, kGlDepthTest, [&] { return w.depthTest == h.depthTest; },
          [&] { enable(GL_DEPTH_TEST, h.depthTest = w.depthTest); });
    field(mask, kGlDepthFunc, [&] { return w.depthFunc == h.depthFunc; }, [&] {
        glDepthFunc(h.depthFunc = w.depthFunc);
        ++glstate_calls;
    });
    field(mask, kGlAlphaTest, [&] { return w.alphaTest == h.alphaTest; },
          [&] { enable(GL_ALPHA_TEST, h.alphaTest = w.alphaTest); });
}

void glstate_invalidate()
{
    known = 0;
    cullFaceKnown = false;
    tex_reset_bind();
}
