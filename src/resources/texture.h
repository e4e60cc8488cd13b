// The texture manager: every picture on a polygon is a slot of tex_array, named by its index.
// It decodes picture files (SDL_image), cuts them to the detail limit, creates empty textures
// for render targets, turns property flags into OpenGL parameters, uploads each texture once
// and binds through a small cache. Everything runs on the thread that owns the GL context.
#pragma once
#include <GL/gl.h>
#include <SDL.h>

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/zfile.h"

constexpr int kMaxTextures = 256;
constexpr int kDetailLevels = 6;
constexpr std::array<int, kDetailLevels> tex_maxSizes = {128, 256, 512, 1024, 2048, 4096};   // side limit by tex_detail

// Property flags of tex_properties, combined with |.
constexpr int kTexNoMipmaps = 1;      // linear filtering, no mipmap levels
constexpr int kTexClamp = 2;          // clamp both wraps (drawn as clamp to edge)
constexpr int kTexClampToEdge = 4;    // clamp to edge
constexpr int kTexModulate = 8;       // GL_MODULATE instead of GL_REPLACE
constexpr int kTex1D = 16;            // one-dimensional texture

struct Texture {
    std::string name;                 // path it was loaded from, as the caller gave it; empty for tex_new textures
    std::string file;                 // the file read: name, or the name in another letter case found for it
    unsigned char* data = nullptr;    // the surface's pixels or pixelBuffer's; null after upload unless persistent
    SDL_Surface* surface = nullptr;   // decoded image, kept until upload or resizing
    GLuint glId = ~0u;                // OpenGL name; all bits set while not uploaded
    int usedMemory = 0;               // bytes, estimated at upload
    int width = 0, height = 0;        // size of data after size limiting
    int origWidth = 0, origHeight = 0;   // size as decoded
    int components = 0;               // bytes per pixel, also the internal format
    GLenum format = 0;                // layout of data
    GLenum target = GL_TEXTURE_2D;
    int properties = 0;               // flags last given to tex_properties
    GLenum minFilter = 0;
    GLenum wrap = 0;
    GLenum envMode = 0;
    int persistent = 0;               // keep data after upload
    int uncompressed = 0;             // never a compressed internal format
    int rowLength = 0;                // bytes between rows of data (a decoded surface's pitch may pad rows)
    int users = 0;                    // tex_load and tex_new calls that handed this slot out, less tex_free calls
    std::vector<unsigned char> pixelBuffer;   // owned pixels when not the surface's
    FileStamp stamp;                  // file as it was when loaded, while watching: a changed file is loaded anew

    Texture() = default;
    Texture(const Texture&) = delete;             // owns its surface
    Texture& operator=(const Texture&) = delete;
    ~Texture();                                   // frees the surface; the GL name is tex_free's job
};

extern std::array<std::unique_ptr<Texture>, kMaxTextures> tex_array;   // the slots; written by tex_*
extern int tex_count;        // slots handed out so far; never goes down except in tex_freeAll
extern int tex_detail;       // texture_detail: size limit index into tex_maxSizes
// The bind cache: what is bound on each texture unit for each target, and each unit's
// environment mode, as far as every bind that went through it tells. Every bind of the
// player goes through it; tex_reset_bind forgets what is bound (not the active unit).
constexpr int kTexUnits = 2;                     // units 0 and 1
constexpr int kTexTargets = 3;                   // GL_TEXTURE_2D, GL_TEXTURE_1D, GL_TEXTURE_CUBE_MAP
constexpr GLuint kTexUnknown = ~0u;              // a binding the cache does not know
struct TexBindCache {
    int unit = 0;                                                    // the active unit
    std::array<std::array<GLuint, kTexTargets>, kTexUnits> bound;    // GL name by unit and target
    std::array<int, kTexUnits> envMode;                              // GL_TEXTURE_ENV_MODE by unit, -1 unknown
    TexBindCache();
};
extern TexBindCache tex_cache;   // written by tex_bind, tex_bindName, tex_envMode, tex_activeUnit, tex_reset_bind
extern GLuint& tex_current;      // unit 0's 2D binding in the cache
extern int& env_mode;            // unit 0's environment mode in the cache

// The two GL calls the bind cache guards; tests may replace them to count calls.
extern void (*tex_glBindTexture)(GLenum target, GLuint texture);
extern void (*tex_glTexEnvi)(GLenum target, GLenum pname, GLint param);

// Pictures are checked before they are decoded: the four formats that load (PNG, JPEG, BMP,
// and TGA by its extension), a structure that stays within the file, and a size within these
// limits and within what the file can hold.
constexpr int kMaxPictureSide = 16384;                        // pixels a side
constexpr long long kMaxPicturePixels = 64LL * 1024 * 1024;   // pixels in all (256 MB at 4 bytes each)
constexpr long long kMaxPictureFileBytes = 512LL * 1024 * 1024;

struct PictureCheck {
    const char* type = nullptr;   // "PNG", "JPG", "BMP" or "TGA": how the decoder is to read it
    int width = 0, height = 0;    // as the file declares them
    bool greyscale = false;       // a PNG of grey levels (decoded with a grey palette)
    std::string error;            // why the picture must not be decoded; empty when it may
    std::string warning;          // a fault the picture still loads with (a JPEG cut short)
};
PictureCheck tex_checkPicture(const std::string& path, const unsigned char* bytes, size_t size);
// A picture file, read from the file system directly (a regular file of at most
// kMaxPictureFileBytes); its name is the file read (path, or the one name that differs from
// it only in letter case when path does not exist; zfile_caseFallback). Fatal "Error loading
// '%s': %s" when it cannot be read.
FileImage tex_readPicture(const std::string& path);
// Checks and decodes a picture held in memory; path names it in messages and gives the TGA
// extension. Fatal "Error loading '%s': %s" when it cannot; the surface is the caller's.
SDL_Surface* tex_decodePicture(const std::string& path, const std::vector<unsigned char>& bytes);
// A picture file read and decoded as the texture manager takes it: besides the errors above,
// fatal for paletted, empty and other than 24- or 32-bit pictures. format gets the layout of its
// pixels (GL_RGB, GL_BGR, GL_RGBA or GL_BGRA); the surface is the caller's.
SDL_Surface* tex_openPicture(const std::string& path, GLenum& format);

int tex_load(const std::string& path);            // decode a picture into a new slot, or return the cached one (same name, file unchanged)
void tex_noteUsed(int index);                     // a texture used again without tex_load (a cached model's): claimed, and its file watched
int tex_loadUploaded(const std::string& path, int flags);   // tex_load, tex_properties and tex_upload in one
int tex_new(int width, int height, GLenum format, int components);   // a new texture with unset pixels
void tex_properties(int index, int flags);        // kTex* flags combined with |
void tex_persistent(int index, int value);        // keep the pixels after upload
void tex_upload(int index);                       // create the OpenGL texture once
void tex_bind(int index);                         // bind and set the environment mode through the cache
void tex_reset_bind();                            // forget the cache
void tex_activeUnit(int unit);                    // make unit 0 or 1 active (always issued; the cache follows)
void tex_bindName(GLenum target, GLuint name);    // bind a GL name on the active unit through the cache
void tex_envMode(GLint mode);                     // the active unit's environment mode, through the cache
void tex_reset();                                 // every slot freed, table, detail level and cache as at start
// Whether uploads build the smaller levels of mipmapped pictures (on unless turned off). The
// check mode turns it off: it draws nothing, and the upload of each picture itself still runs
// and reports its errors.
void tex_setBuildLevels(bool build);
// A picture's pixels as r, g, b triples in rows of its width, whatever pixel size and order
// the slot keeps; grey pictures give grey triples. Pixels that went with an earlier upload are
// decoded again from the picture's file and cut to the slot's size as its load did; only for
// a texture made in memory, or a file changed since, are they read back from OpenGL's copy.
std::vector<uint8_t> tex_pixelsRgb(int index);
int tex_get_used_memory();                        // bytes over all slots
void tex_free(int index);                         // one user less; the last user's call frees it and empties its slot
void tex_freeAll();                               // release every slot, start the table over (before the context goes)
// Claims: while recorded, every slot tex_load and tex_new hand out is noted, so that a live
// reload can tell the textures the new demo uses from those only the old one used.
void tex_claimStart();                            // start noting, with nothing noted
std::vector<int> tex_claimStop();                 // stop; the slots noted, sorted, each once
void tex_claim(int index);                        // note a slot used again without tex_load (a cached model's textures)
void tex_release(int index);                      // free the slot whatever its user count
// Once all slots were handed out, take freed ones again (off at start: a freed slot stays
// empty; a live reload, which frees the textures only its old demo used, turns it on).
void tex_reuseSlots(bool reuse);
void tex_scale(const unsigned char* src, int sw, int sh, int srcRowBytes, unsigned char* dst, int dw, int dh,
               int pixelSize);                    // nearest-neighbour resampling; dst rows are dw * pixelSize bytes
int tex_mipmapMemory(int width, int height, int components, bool mipmapped);   // the usedMemory estimate
