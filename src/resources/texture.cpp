// The texture manager: decoding pictures into slots of tex_array, size limiting with an
// integer nearest-neighbour scaler, property flags, the one-time upload to OpenGL, the bind
// cache and the memory estimate. Slots are handed out in order and never reused; a texture
// loaded twice by path is shared, and counts its users so that freeing it for one of them
// (the loading screen frees its pictures) leaves it in place for the others.
#define GL_GLEXT_PROTOTYPES 1
#include "resources/texture.h"

#include <GL/glext.h>
#include <GL/glu.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstring>

#include "base/gldriver_record.h"
#include "base/report.h"

std::array<std::unique_ptr<Texture>, kMaxTextures> tex_array;
int tex_count = 0;
int tex_detail = 5;
TexBindCache::TexBindCache()
{
    for (auto& unit : bound) unit.fill(kTexUnknown);
    envMode.fill(-1);
}
TexBindCache tex_cache;
GLuint& tex_current = tex_cache.bound[0][0];
int& env_mode = tex_cache.envMode[0];

static void tex_defaultBindTexture(GLenum target, GLuint texture) { glBindTexture(target, texture); }
static void tex_defaultTexEnvi(GLenum target, GLenum pname, GLint param) { glTexEnvi(target, pname, param); }
void (*tex_glBindTexture)(GLenum, GLuint) = tex_defaultBindTexture;
void (*tex_glTexEnvi)(GLenum, GLenum, GLint) = tex_defaultTexEnvi;

constexpr GLuint kNotUploaded = ~0u;
constexpr int kDefaultAlignment = 4;   // OpenGL's default for packing too

Texture::~Texture()
{
    if (surface) SDL_FreeSurface(surface);
}

namespace {

struct SurfaceDeleter {
    void operator()(SDL_Surface* s) const { SDL_FreeSurface(s); }
};
using SurfacePtr = std::unique_ptr<SDL_Surface, SurfaceDeleter>;

// Paths are compared as the file systems of the demo authors did: without regard to case.
bool tex_sameName(const std::string& a, const std::string& b)
{
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        const auto ca = static_cast<unsigned char>(a[i]), cb = static_cast<unsigned char>(b[i]);
        if (std::tolower(ca) != std::tolower(cb)) return false;
    }
    return true;
}

Texture* tex_slot(int index)
{
    if (index < 0 || index >= kMaxTextures) return nullptr;
    return tex_array[index].get();
}

// Operations other than tex_free need a live texture; a bad index is a programming error
// that must stop the demo with a message rather than touch memory it does not own.
Texture& tex_checked(int index, const char* function)
{
    Texture* t = tex_slot(index);
    if (!t) dkernel_error("%s: no texture %d", function, index);
    return *t;
}

bool reuseSlots = false;

// Slots are handed out in order, and a freed slot stays empty; with reuse on, once the table is
// full a slot freed earlier is taken again.
int tex_newSlot()
{
    int index = tex_count;
    if (index == kMaxTextures) {
        index = 0;
        while (reuseSlots && index < kMaxTextures && tex_array[index]) ++index;
        if (!reuseSlots || index == kMaxTextures) dkernel_error("Too many textures (limited to %d)", kMaxTextures);
    } else {
        ++tex_count;
    }
    tex_array[index] = std::make_unique<Texture>();
    tex_array[index]->users = 1;
    tex_properties(index, 0);
    tex_claim(index);
    return index;
}

bool claiming = false;
std::vector<int> claimed;

void tex_releasePixels(Texture& t)
{
    if (t.surface) {
        SDL_FreeSurface(t.surface);
        t.surface = nullptr;
    }
    std::vector<unsigned char>().swap(t.pixelBuffer);
    t.data = nullptr;
}

// 1 counts as no power of two here: a picture one pixel wide or high goes through GLU
bool tex_isPowerOfTwo(int n) { return n > 1 && (n & (n - 1)) == 0; }

// Bytes one pixel of a layout takes; 0 for layouts this table does not know.
int tex_formatBytes(GLenum format)
{
    switch (format) {
    case GL_RGB: case GL_BGR: return 3;
    case GL_RGBA: case GL_BGRA: return 4;
    case GL_LUMINANCE_ALPHA: return 2;
    case GL_LUMINANCE: case GL_ALPHA: case GL_RED: case GL_GREEN: case GL_BLUE: case GL_INTENSITY: return 1;
    default: return 0;
    }
}

std::string tex_displayName(int index, const Texture& t)
{
    return t.name.empty() ? dkernel_format("<new texture %d>", index) : t.name;
}

// Tells OpenGL how far apart the rows of data lie: a decoded picture may pad its rows,
// buffers of our own are tightly packed. False when no pixel-store setting says it.
bool tex_setUnpackRows(int rowBytes, int width, int components)
{
    const int tight = width * components;
    if (rowBytes % components == 0) {
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        glPixelStorei(GL_UNPACK_ROW_LENGTH, rowBytes == tight ? 0 : rowBytes / components);
        return true;
    }
    for (int alignment : {2, 4, 8}) {
        if ((tight + alignment - 1) / alignment * alignment == rowBytes) {
            glPixelStorei(GL_UNPACK_ALIGNMENT, alignment);
            glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
            return true;
        }
    }
    return false;
}

void tex_restoreUnpack()
{
    glPixelStorei(GL_UNPACK_ALIGNMENT, kDefaultAlignment);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
}

// The power of two GLU picks for a side: the one below, or the one above when the side
// reaches one and a half times the one below.
int tex_nearestPowerOfTwo(int n)
{
    int below = 1;
    while (below <= n / 2) below *= 2;
    return (n & (below >> 1)) ? below * 2 : below;
}

// gluBuild2DMipmaps with a picture of any size. GLU's rescaling inside gluBuild2DMipmaps
// loses the last row when only the width changes and reads past the picture when only the
// height changes; gluScaleImage does neither. So the picture is brought to the powers of
// two GLU would choose with gluScaleImage, and gluBuild2DMipmaps only builds the levels.
GLint tex_buildMipmaps(const Texture& t, const unsigned char* pixels)
{
    int w = tex_nearestPowerOfTwo(t.width), h = tex_nearestPowerOfTwo(t.height);
    GLint maxSize = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxSize);
    while ((w > maxSize || h > maxSize) && (w > 1 || h > 1)) {
        w = std::max(1, w / 2);
        h = std::max(1, h / 2);
    }
    if (w == t.width && h == t.height)
        return gluBuild2DMipmaps(GL_TEXTURE_2D, t.components, t.width, t.height, t.format, GL_UNSIGNED_BYTE, pixels);

    std::vector<unsigned char> scaled(static_cast<size_t>(w) * h * t.components);
    // gluScaleImage reads with the unpack settings and writes with the pack settings
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glPixelStorei(GL_PACK_ROW_LENGTH, 0);
    GLint result = gluScaleImage(t.format, t.width, t.height, GL_UNSIGNED_BYTE, pixels, w, h, GL_UNSIGNED_BYTE,
                                 scaled.data());
    glPixelStorei(GL_PACK_ALIGNMENT, kDefaultAlignment);
    if (result != 0) return result;
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    return gluBuild2DMipmaps(GL_TEXTURE_2D, t.components, w, h, t.format, GL_UNSIGNED_BYTE, scaled.data());
}

}   // namespace

namespace {

// Opens a picture file for reading as picture.name: noted, and stamped while watching.
int tex_openFile(const std::string& path, FileImage& picture)
{
    zfile_noteRead(path);
    picture.name = path;
    // stamped only when files may change, and before the read: a save during it is a change
    picture.stamp = zfile_live() ? zfile_stamp(path) : FileStamp{};
    return open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
}

}  // namespace

// The whole picture file; only a regular file of a sane size is read (a FIFO would block).
FileImage tex_readPicture(const std::string& path)
{
    FileImage picture;
    int fd = tex_openFile(path, picture);
    if (fd < 0 && (errno == ENOENT || errno == ENOTDIR)) {
        // a name written in another letter case than the file's; pictures are never read from archives
        const int missing = errno;
        const std::string found = zfile_caseFallback(path, false);
        if (found.empty()) errno = missing;
        else fd = tex_openFile(found, picture);
    }
    if (fd < 0) dkernel_error("Error loading '%s': %s", path.c_str(), std::strerror(errno));
    struct FdCloser {
        int fd;
        ~FdCloser() { close(fd); }
    } closer{fd};
    const char* name = picture.name.c_str();
    struct stat info {};
    if (fstat(fd, &info) != 0) dkernel_error("Error loading '%s': %s", name, std::strerror(errno));
    if (!S_ISREG(info.st_mode)) dkernel_error("Error loading '%s': %s", name, "not a regular file");
    if (info.st_size > kMaxPictureFileBytes)
        dkernel_error("Error loading '%s': file of %lld bytes is beyond the limit of %lld", name,
                      static_cast<long long>(info.st_size), kMaxPictureFileBytes);
    std::vector<unsigned char>& bytes = picture.bytes;
    bytes.resize(static_cast<size_t>(info.st_size));
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = read(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) dkernel_error("Error loading '%s': %s", name, std::strerror(errno));
        if (n == 0) break;   // the file shrank while it was read
        done += static_cast<size_t>(n);
    }
    bytes.resize(done);
    return picture;
}

namespace {

GLint tex_internalFormat(const Texture& t)
{
    if (glDriver.caps.ext.textureCompression && !t.uncompressed) {
        if (t.components == 3) return GL_COMPRESSED_RGB_ARB;
        if (t.components == 4) return GL_COMPRESSED_RGBA_ARB;
    }
    return t.components;
}

}  // namespace

void tex_scale(const unsigned char* src, int sw, int sh, int srcRowBytes, unsigned char* dst, int dw, int dh,
               int pixelSize)
{
    if (sw <= 0 || sh <= 0 || dw <= 0 || dh <= 0) return;
    // 16.16 fixed point; 64 bits so that pictures wider than 32767 pixels cannot overflow
    const uint64_t step = (static_cast<uint64_t>(sw) << 16) / static_cast<uint64_t>(dw);
    const size_t dstRowBytes = static_cast<size_t>(dw) * pixelSize;
    for (int r = 0; r < dh; ++r) {
        // rows are not centred: the accumulated r * sh is divided
        const int64_t sourceRow = static_cast<int64_t>(r) * sh / dh;
        const unsigned char* row = src + sourceRow * srcRowBytes;
        unsigned char* out = dst + r * dstRowBytes;
        uint64_t position = step >> 1;   // columns are sampled at pixel centres
        for (int c = 0; c < dw; ++c, position += step, out += pixelSize)
            std::memcpy(out, row + (position >> 16) * pixelSize, pixelSize);
    }
}

int tex_mipmapMemory(int width, int height, int components, bool mipmapped)
{
    if (width <= 0 || height <= 0 || components <= 0) return 0;
    int64_t bytes = 0;
    if (!mipmapped) {
        bytes = static_cast<int64_t>(width) * height * components;
    } else {
        // the 1 x 1 level is not counted
        for (int64_t w = width, h = height; w != 1 || h != 1;) {
            bytes += w * h * components;
            if (w > 1) w /= 2;
            if (h > 1) h /= 2;
        }
    }
    return static_cast<int>(std::min<int64_t>(bytes, INT_MAX));
}

namespace {

// A picture file read whole, decoded as the texture manager takes it.
SurfacePtr tex_decodeFile(const FileImage& picture, GLenum& format)
{
    const std::string& path = picture.name;
    SurfacePtr decoded(tex_decodePicture(path, picture.bytes));
    const SDL_PixelFormat& pf = *decoded->format;
    if (pf.palette) dkernel_error("Unsupported paletted texture '%s'", path.c_str());
    if (decoded->w <= 0 || decoded->h <= 0 || !decoded->pixels)
        dkernel_error("Error loading '%s': %s", path.c_str(), "empty picture");
    const bool redFirst = pf.Rshift < pf.Bshift;
    if (pf.BitsPerPixel == 24)
        format = redFirst ? GL_RGB : GL_BGR;
    else if (pf.BitsPerPixel == 32)
        format = redFirst ? GL_RGBA : GL_BGRA;
    else
        dkernel_error("Unsupported format in '%s'", path.c_str());
    return decoded;
}

}  // namespace

SDL_Surface* tex_openPicture(const std::string& path, GLenum& format)
{
    // pictures are read from the file system directly, not through the archive-aware file
    // layer, and checked before they are decoded
    return tex_decodeFile(tex_readPicture(path), format).release();
}

void tex_noteUsed(int index)
{
    const Texture* t = tex_slot(index);
    if (!t || t->file.empty()) return;
    tex_claim(index);
    // used by the demo as much as a file read now; a name found in another letter case is
    // watched as written too, so that a file of that name appearing is a change
    zfile_noteRead(t->file);
    if (t->name != t->file) zfile_noteRead(t->name);
}

int tex_load(const std::string& path)
{
    for (int i = 0; i < tex_count; ++i) {
        Texture* t = tex_array[i].get();
        // the file it was read from, unchanged since (a name in another letter case is the same file)
        if (t && !t->name.empty() && tex_sameName(t->name, path) && (!zfile_live() || zfile_sameFile(t->name, t->file, t->stamp))) {
            t->users++;
            tex_noteUsed(i);
            return i;
        }
    }

    GLenum format = 0;
    SurfacePtr decoded;
    FileStamp stamp;
    std::string file;
    {
        const FileImage picture = tex_readPicture(path);   // its bytes go once decoded
        decoded = tex_decodeFile(picture, format);
        stamp = picture.stamp;
        file = picture.name;
    }
    const int index = tex_newSlot();
    Texture& t = *tex_array[index];
    t.name = path;
    t.file = file;
    t.stamp = stamp;
    t.surface = decoded.release();
    t.data = static_cast<unsigned char*>(t.surface->pixels);
    t.width = t.surface->w;
    t.height = t.surface->h;
    t.rowLength = t.surface->pitch;
    t.components = t.surface->format->BytesPerPixel;
    t.format = format;

    t.origWidth = t.width;
    t.origHeight = t.height;
    // texture_detail is checked at start-up; clamp anyway so a bad value can never index outside the table
    const int maxSize = tex_maxSizes[std::clamp(tex_detail, 0, kDetailLevels - 1)];
    const int newWidth = std::min(t.width, maxSize), newHeight = std::min(t.height, maxSize);
    if (newWidth == t.width && newHeight == t.height) return index;

    // each side is limited on its own: proportions are not kept
    t.pixelBuffer.resize(static_cast<size_t>(newWidth) * newHeight * t.components);
    tex_scale(t.data, t.width, t.height, t.rowLength, t.pixelBuffer.data(), newWidth, newHeight,
              t.components);
    SDL_FreeSurface(t.surface);
    t.surface = nullptr;
    t.data = t.pixelBuffer.data();
    t.width = newWidth;
    t.height = newHeight;
    t.rowLength = newWidth * t.components;
    return index;
}

int tex_new(int width, int height, GLenum format, int components)
{
    if (width <= 0 || height <= 0 || components <= 0 ||
        static_cast<int64_t>(width) * height * components > INT_MAX)
        dkernel_error("tex_new: invalid texture size %d x %d x %d", width, height, components);
    // OpenGL reads as many bytes per pixel as the layout says, whatever the buffer holds
    if (tex_formatBytes(format) > components)
        dkernel_error("tex_new: format 0x%x needs %d bytes per pixel, not %d", format, tex_formatBytes(format),
                      components);
    const int index = tex_newSlot();
    Texture& t = *tex_array[index];
    t.pixelBuffer.resize(static_cast<size_t>(width) * height * components);
    t.data = t.pixelBuffer.data();
    t.width = t.origWidth = width;
    t.height = t.origHeight = height;
    t.rowLength = width * components;
    t.format = format;
    t.components = components;
    t.uncompressed = 1;
    return index;
}

void tex_properties(int index, int flags)
{
    Texture& t = tex_checked(index, "tex_properties");
    t.properties = flags;
    t.minFilter = (flags & kTexNoMipmaps) ? GL_LINEAR : GL_LINEAR_MIPMAP_NEAREST;
    // the clamp of bit 2 is clamp-to-edge: GL_CLAMP mixes the border colour (black) into
    // every sample at a picture's edge, which drivers of the format's era never did
    t.wrap = (flags & (kTexClamp | kTexClampToEdge)) ? GL_CLAMP_TO_EDGE : GL_REPEAT;
    t.envMode = (flags & kTexModulate) ? GL_MODULATE : GL_REPLACE;
    t.target = (flags & kTex1D) ? GL_TEXTURE_1D : GL_TEXTURE_2D;
}

void tex_persistent(int index, int value)
{
    tex_checked(index, "tex_persistent").persistent = value;
}

int tex_loadUploaded(const std::string& path, int flags)
{
    int index = tex_load(path);
    tex_properties(index, flags);
    tex_upload(index);
    return index;
}

void tex_upload(int index)
{
    Texture& t = tex_checked(index, "tex_upload");
    if (t.glId != kNotUploaded) return;
    if (!t.data) dkernel_error("tex_upload: texture %d has no pixels", index);

    GLenum error = glGetError();
    if (error != GL_NO_ERROR)
        dkernel_error("Error before upload texture '%s': %s", tex_displayName(index, t).c_str(),
                      reinterpret_cast<const char*>(gluErrorString(error)));

    const bool mipmapped = t.minFilter == GL_LINEAR_MIPMAP_NEAREST;
    t.usedMemory = tex_mipmapMemory(t.width, t.height, t.components, mipmapped);

    glGenTextures(1, &t.glId);
    tex_bindName(t.target, t.glId);
    glTexParameteri(t.target, GL_TEXTURE_MIN_FILTER, t.minFilter);
    glTexParameteri(t.target, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(t.target, GL_TEXTURE_WRAP_S, t.wrap);
    glTexParameteri(t.target, GL_TEXTURE_WRAP_T, t.wrap);

    const unsigned char* pixels = t.data;
    std::vector<unsigned char> packed;
    if (!tex_setUnpackRows(t.rowLength, t.width, t.components)) {
        // a row layout no pixel-store setting describes: hand OpenGL tightly packed rows
        const size_t tight = static_cast<size_t>(t.width) * t.components;
        packed.resize(tight * t.height);
        for (int r = 0; r < t.height; ++r)
            std::memcpy(packed.data() + r * tight, t.data + static_cast<size_t>(r) * t.rowLength, tight);
        pixels = packed.data();
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    }

    GLint gluResult = 0;
    if (t.target == GL_TEXTURE_1D) {
        glTexImage1D(GL_TEXTURE_1D, 0, t.components, t.width, 0, t.format, GL_UNSIGNED_BYTE, pixels);
    } else if (!tex_isPowerOfTwo(t.width) || !tex_isPowerOfTwo(t.height) ||
               (mipmapped && !glDriver.caps.ext.generateMipmap)) {
        // rescaled to powers of two with every level built, whatever the filter
        gluResult = tex_buildMipmaps(t, pixels);
    } else {
        if (mipmapped) glTexParameteri(GL_TEXTURE_2D, GL_GENERATE_MIPMAP_SGIS, GL_TRUE);
        glTexImage2D(GL_TEXTURE_2D, 0, tex_internalFormat(t), t.width, t.height, 0, t.format,
                     GL_UNSIGNED_BYTE, pixels);
    }
    tex_restoreUnpack();

    error = glGetError();
    if (error == GL_NO_ERROR) error = static_cast<GLenum>(gluResult);
    if (error != GL_NO_ERROR)
        dkernel_error("Error uploading texture '%s': %s", tex_displayName(index, t).c_str(),
                      reinterpret_cast<const char*>(gluErrorString(error)));

    if (!t.persistent) tex_releasePixels(t);
}

namespace {

int tex_targetSlot(GLenum target)
{
    switch (target) {
    case GL_TEXTURE_1D: return 1;
    case GL_TEXTURE_CUBE_MAP: return 2;
    default: return 0;
    }
}

}   // namespace

void tex_bindName(GLenum target, GLuint name)
{
    GLuint& bound = tex_cache.bound[tex_cache.unit][tex_targetSlot(target)];
    if (bound == name) return;
    tex_glBindTexture(target, name);
    bound = name;
}

void tex_envMode(GLint mode)
{
    int& current = tex_cache.envMode[tex_cache.unit];
    if (current == mode) return;
    tex_glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, mode);
    current = mode;
}

void tex_activeUnit(int unit)
{
    glActiveTextureARB(GL_TEXTURE0_ARB + unit);
    tex_cache.unit = unit;
}

void tex_bind(int index)
{
    const Texture& t = tex_checked(index, "tex_bind");
    tex_bindName(t.target, t.glId);
    tex_envMode(static_cast<GLint>(t.envMode));
}

void tex_reset_bind()
{
    const int unit = tex_cache.unit;
    tex_cache = TexBindCache{};
    tex_cache.unit = unit;
}

int tex_get_used_memory()
{
    int64_t sum = 0;
    for (const auto& t : tex_array)
        if (t) sum += t->usedMemory;
    return static_cast<int>(std::min<int64_t>(sum, INT_MAX));
}

void tex_free(int index)
{
    Texture* t = tex_slot(index);
    if (!t) return;
    // a picture shared by path stays while another section still uses it
    if (--t->users > 0) return;
    if (t->glId != kNotUploaded) {
        glDeleteTextures(1, &t->glId);
        // OpenGL may hand the same name out again: the cache must not believe it is bound
        for (auto& unit : tex_cache.bound)
            for (GLuint& bound : unit)
                if (bound == t->glId) bound = kTexUnknown;
    }
    tex_releasePixels(*t);
    tex_array[index].reset();
}

void tex_release(int index)
{
    if (Texture* t = tex_slot(index)) {
        t->users = 1;
        tex_free(index);
    }
}

void tex_reuseSlots(bool reuse) { reuseSlots = reuse; }

void tex_claimStart()
{
    claiming = true;
    claimed.clear();
}

std::vector<int> tex_claimStop()
{
    claiming = false;
    std::sort(claimed.begin(), claimed.end());
    claimed.erase(std::unique(claimed.begin(), claimed.end()), claimed.end());
    return std::move(claimed);
}

void tex_claim(int index)
{
    if (claiming) claimed.push_back(index);
}

void tex_freeAll()
{
    for (int i = 0; i < kMaxTextures; ++i) tex_release(i);   // every user goes
    tex_count = 0;
    tex_reset_bind();
}

void tex_reset()
{
    tex_freeAll();
    reuseSlots = false;
    tex_detail = 5;
}

namespace {

// Pixels of size bytes in rows of rowLength bytes, in the given layout, as r, g, b triples
// in rows of w pixels; grey levels give grey triples.
std::vector<uint8_t> tex_rgbTriples(const unsigned char* data, size_t rowLength, int size, GLenum format, size_t w,
                                    size_t h)
{
    std::vector<uint8_t> rgb(w * h * 3);
    const bool bgr = format == GL_BGR || format == GL_BGRA;
    for (size_t y = 0; y < h; y++) {
        const uint8_t* row = data + y * rowLength;
        for (size_t x = 0; x < w; x++) {
            const uint8_t* p = row + x * size;
            uint8_t* out = &rgb[(y * w + x) * 3];
            if (size < 3)
                out[0] = out[1] = out[2] = p[0];   // grey levels
            else
                out[0] = p[bgr ? 2 : 0], out[1] = p[1], out[2] = p[bgr ? 0 : 2];
        }
    }
    return rgb;
}

// The slot's file still holds the picture it was made from, as far as its stamp tells
// (slots read while watching carry one; a plain start stamps nothing).
bool tex_fileUnchanged(const Texture& t) { return t.stamp == FileStamp{} || t.stamp == zfile_stamp(t.name); }

// The picture's own pixels, decoded again from its file and cut to the slot's size as its
// load did.
std::vector<uint8_t> tex_rereadRgb(const Texture& t)
{
    GLenum format = 0;
    SurfacePtr decoded(tex_openPicture(t.name, format));
    const int size = decoded->format->BytesPerPixel;
    const auto* pixels = static_cast<const unsigned char*>(decoded->pixels);
    if (decoded->w == t.width && decoded->h == t.height)
        return tex_rgbTriples(pixels, decoded->pitch, size, format, t.width, t.height);
    std::vector<unsigned char> scaled(static_cast<size_t>(t.width) * t.height * size);
    tex_scale(pixels, decoded->w, decoded->h, decoded->pitch, scaled.data(), t.width, t.height, size);
    return tex_rgbTriples(scaled.data(), static_cast<size_t>(t.width) * size, size, format, t.width, t.height);
}

// What OpenGL holds of the slot, sampled to the slot's size: the last resort for pixels
// made in memory or whose file has changed since (a picture not a power of two a side is
// held rescaled, its colours blended).
std::vector<uint8_t> tex_readBackRgb(int index)
{
    const Texture& t = *tex_array[index];
    const size_t w = static_cast<size_t>(t.width), h = static_cast<size_t>(t.height);
    std::vector<uint8_t> rgb(w * h * 3);
    tex_bind(index);
    GLint glWidth = 0, glHeight = 0, alignment = 4;
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &glWidth);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &glHeight);
    if (glWidth <= 0 || glHeight <= 0) return rgb;   // nothing to read: black
    std::vector<uint8_t> copy(static_cast<size_t>(glWidth) * glHeight * 3);
    glGetIntegerv(GL_PACK_ALIGNMENT, &alignment);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGB, GL_UNSIGNED_BYTE, copy.data());
    glPixelStorei(GL_PACK_ALIGNMENT, alignment);
    for (size_t y = 0; y < h; y++)
        for (size_t x = 0; x < w; x++) {
            const size_t from = ((y * glHeight / h) * glWidth + x * glWidth / w) * 3;
            for (int k = 0; k < 3; k++) rgb[(y * w + x) * 3 + k] = copy[from + k];
        }
    return rgb;
}

}   // namespace

std::vector<uint8_t> tex_pixelsRgb(int index)
{
    const Texture& t = *tex_array[index];
    const size_t w = static_cast<size_t>(t.width), h = static_cast<size_t>(t.height);
    if (t.data && t.components >= 1 && static_cast<size_t>(t.rowLength) >= w * t.components)
        return tex_rgbTriples(t.data, t.rowLength, t.components, t.format, w, h);
    // an earlier upload took the pixels: the picture's own from its file
    if (!t.name.empty() && tex_fileUnchanged(t)) return tex_rereadRgb(t);
    return tex_readBackRgb(index);
}
