// The check mode: the scripts are read with every faulty line collected, then each section is
// checked against its type's rules (counts of params, strings and splines, the files its strings
// name, the channels its splines need) by loading those files without uploading anything.
#include "app/check.h"

#include <SDL.h>
#include <fcntl.h>
#include <strings.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <map>
#include <new>
#include <set>

#include "base/demo.h"
#include "app/options.h"
#include "script/parser.h"
#include "base/report.h"
#include "script/section.h"
#include "script/spline.h"
#include "script/variables.h"
#include "base/zfile.h"
#include "sections/sound_section.h"
#include "music/soundlayer.h"
#include "render/layers.h"
#include "render/particles.h"
#include "resources/model.h"
#include "resources/texture.h"
#include "sections/section_types.h"

namespace {

// What a section type's load asks of a section. Counts are written as "*" (any), "N",
// "A|B" (either), "N+" (at least N) or "A-B" (A to B).
struct CheckRule {
    const char* params;
    const char* strings;
    const char* splines;
    // one letter a string: p picture, l render layer file (whether its layers draw the model's
    // textures decides whether a missing one is an error), a music, F folder of the model named
    // by the next string, M model (the folder before it and this name; its textures under that
    // folder), N the same without textures, S model whose textures are under string 3, m model
    // without textures, - not a file
    const char* files;
    // channels each spline needs, separated by commas; the last holds for the splines after it
    const char* channels;
    int pictureSwitch;   // the param that chooses the picture (0) or a buffer; -1: the picture always
};

// In registry order.
constexpr CheckRule checkRules[kSectionTypeCount] = {
    {"17", "2", "*", "pp", "", -1},             // loading
    {"3+", "1+", "*", "-", "", -1},             // efxRepeat (the repeated section is checked too)
    {"3", "*", "*", "", "", -1},                // efxAccum
    {"2", "*", "*", "", "", -1},                // efxBlackWhite
    {"*", "*", "*", "", "1", -1},               // efxBoxBlur (1 param or 1 spline)
    {"3|4", "*", "*", "", "", -1},              // efxColor
    {"3", "*", "*", "", "5", -1},               // efxDeform
    {"8", "*", "*", "", "", -1},                // efxFader
    {"6|7", "*", "*", "", "", -1},              // efxFog
    {"5", "*", "*", "", "", -1},                // efxGlow
    {"4", "*", "*", "", "", -1},                // efxHighPassFilter
    {"*", "*", "*", "", "", -1},                // efxInverse
    {"2", "*", "*", "", "", -1},                // efxMotionBlur
    {"1", "*", "*", "", "", -1},                // efxMotionBlurAccum
    {"10", "*", "*", "", "", -1},               // efxRadialBlur
    {"14", "*", "*", "", "", -1},               // efxRadialGlow
    {"3", "*", "*", "", "", -1},                // efxRenderMesh
    {"3", "*", "1", "", "4", -1},               // efxSwirl
    {"*", "*", "1|2", "", "4", -1},             // efxViewport
    {"*", "1", "*", "p", "", -1},               // background
    {"1", "*", "1", "", "12", -1},              // camera
    {"*", "1", "1", "p", "9", -1},              // image
    {"*", "1", "0|1", "p", "5", -1},            // image2D
    {"5", "1", "2", "p", "9", 1},               // imageMatrix
    {"2", "1", "1", "p", "9", -1},              // imagePart
    {"1", "*", "2", "", "9,3", -1},             // light
    {"6", "1", "*", "p", "", -1},               // macroBox
    {"2", "4+", "*", "SmlF", "9", -1},          // objectMorph
    {"1", "3+", "*", "FMl", "9", -1},           // objectShader
    {"3", "3", "2", "FMl", "9", -1},            // objectMatrix
    {"1", "2", "1", "pp", "9", -1},             // paintex
    {"7", "1", "3", "p", "3,4,4", 5},           // particleMatrix
    {"1", "3", "2+", "FNp", "9,2,9", -1},       // particleObject
    {"9", "2", "*", "pp", "", -1},              // particleTex
    {"5", "1", "1", "p", "3", -1},              // pathway
    {"2", "*", "2", "", "10,3", -1},            // ray
    {"0|3", "1", "*", "a", "", -1},             // sound
    {"0-3", "*", "*", "", "", -1},              // saveBuffer
    {"0-4", "*", "*", "", "", -1},              // renderBuffer
};
static_assert(checkRules[kSectionTypeCount - 1].params != nullptr, "a row for every section type");

// Whether n fits a count rule.
bool count_fits(const std::string& rule, int n)
{
    if (rule == "*") return true;
    if (size_t bar = rule.find('|'); bar != std::string::npos)
        return n == std::atoi(rule.c_str()) || n == std::atoi(rule.c_str() + bar + 1);
    if (rule.back() == '+') return n >= std::atoi(rule.c_str());
    if (size_t dash = rule.find('-'); dash != std::string::npos)
        return n >= std::atoi(rule.c_str()) && n <= std::atoi(rule.c_str() + dash + 1);
    return n == std::atoi(rule.c_str());
}

// "3 params needed, 2 given" and the like.
std::string count_message(const std::string& rule, const char* what, int n)
{
    std::string need = rule;
    if (size_t bar = rule.find('|'); bar != std::string::npos)
        need = rule.substr(0, bar) + " or " + rule.substr(bar + 1);
    else if (rule.back() == '+')
        need = "at least " + rule.substr(0, rule.size() - 1);
    else if (size_t dash = rule.find('-'); dash != std::string::npos)
        need = "at most " + rule.substr(dash + 1);
    const bool one = need == "1" || need == "0 or 1" || need == "at least 1";
    return dkernel_format("%s %s%s needed, %d given", need.c_str(), what, one ? "" : "s", n);
}

// The channels spline i needs (0: not read by channel).
int channels_needed(const char* list, int i)
{
    int need = 0;
    const char* p = list;
    for (int k = 0; *p; k++) {
        need = std::atoi(p);
        if (k == i) return need;
        const char* comma = std::strchr(p, ',');
        if (!comma) break;
        p = comma + 1;
    }
    return need;   // the last entry holds for the splines after it
}

// A message of the script or layer file parsers, "... (file 'X', line N)", as a problem at that
// place; any other message at the given place.
CheckProblem located(const std::string& message, const std::string& path, int line)
{
    static const std::string mark = " (file '";
    size_t at = message.rfind(mark);
    size_t lineAt = message.rfind("', line ");
    if (at != std::string::npos && lineAt != std::string::npos && lineAt > at && message.back() == ')') {
        int n = std::atoi(message.c_str() + lineAt + 8);
        if (n > 0)
            return {message.substr(at + mark.size(), lineAt - at - mark.size()), n, message.substr(0, at), false};
    }
    return {path, line, message, false};
}

// The text of whatever a reader threw.
template <class F> std::string failure_of(F&& load)
{
    try {
        load();
    } catch (const DemoError& e) {
        return e.what();
    } catch (const ModelFormatError& e) {
        return e.message;
    } catch (const std::bad_alloc&) {
        return "out of memory";
    }
    return "";
}

// One pass over a demo: each file is read once, however many sections name it.
class Checker {
public:
    std::vector<CheckProblem> problems;

    void section(const Section& s, const std::string& prefix = "");
    // A warning the readers gave (a name found in another letter case, a picture cut short),
    // at the section being checked.
    void warned(const std::string& message)
    {
        if (at_) warning(message);
    }

private:
    struct ModelFile {
        std::string why;                  // why it does not load ("" when it does)
        std::vector<Material> textures;   // the materials that name a texture file
    };
    struct LayerFile {
        std::string unreadable;           // why it cannot be read at all
        bool drawsModelTextures = true;   // as far as known: a file that does not parse may
    };
    std::map<std::string, std::string> pictures_;   // path -> why it does not load ("" when it does)
    std::map<std::string, ModelFile> models_;
    std::map<std::string, std::vector<int>> shapes_;   // of the models that parsed
    std::map<std::string, LayerFile> layerFiles_;
    std::map<std::string, std::string> music_;
    std::map<std::string, std::pair<std::string, int>> splines_;   // path -> (why, channels)
    std::set<std::string> textureProblems_;                       // said once each

    const Section* at_ = nullptr;   // the section being checked, whose header problems name
    std::string prefix_;

    void error(const std::string& message) { problems.push_back({at_->scriptFile, at_->scriptLine, prefix_ + message, false}); }
    void warning(const std::string& message) { problems.push_back({at_->scriptFile, at_->scriptLine, prefix_ + message, true}); }

    std::string picture(const std::string& path);
    void model(const std::string& path, const std::string* textureFolder, bool texturesDrawn);
    void textures(const std::string& path, const ModelFile& model, const std::string& folder, bool drawn);
    const LayerFile& layers(const std::string& path);
    void layerFile(const std::string& path);
    void music(const std::string& path);
    void splines(const Section& s, const CheckRule& rule, const char* typeName);
    void values(const Section& s, const std::string& type);
    void limits(const Section& s, const std::string& type);
};

std::string Checker::picture(const std::string& path)
{
    auto found = pictures_.find(path);
    if (found != pictures_.end()) return found->second;
    std::string why = failure_of([&] {
        GLenum format = 0;
        SDL_FreeSurface(tex_openPicture(path, format));
    });
    pictures_[path] = why;
    return why;
}

void Checker::model(const std::string& path, const std::string* textureFolder, bool texturesDrawn)
{
    auto found = models_.find(path);
    if (found == models_.end()) {
        ModelFile file;
        file.why = failure_of([&] {
            std::unique_ptr<Model> m = model_read(path);
            if (!m) dkernel_error("Error loading model '%s': %s", path.c_str(), model_error().c_str());
            for (const auto& material : m->materials)
                if (material->texture == 1) {
                    Material named;
                    named.name = material->name;
                    named.textureFile = material->textureFile;
                    file.textures.push_back(std::move(named));
                }
            shapes_[path] = model_shape(*m);
        });
        found = models_.emplace(path, std::move(file)).first;
    }
    if (!found->second.why.empty()) return error(found->second.why);
    if (textureFolder) textures(path, found->second, *textureFolder, texturesDrawn);
}

// The textures of a model that loads, looked for as the section's load looks for them: each
// problem once, as an error when a layer of the section draws them and a warning when not.
void Checker::textures(const std::string& path, const ModelFile& model, const std::string& folder, bool drawn)
{
    // newest first, as the load goes
    for (auto it = model.textures.rbegin(); it != model.textures.rend(); ++it) {
        const ModelTextureFile file = model_textureFile(*it, folder, path);
        std::string message;
        bool isWarning = true;
        if (std::string tooLong = model_texturePathTooLong(file, *it); !tooLong.empty()) {
            message = tooLong;   // refused by the load whether its layers draw it or not
            isWarning = false;
        } else if (file.path.empty()) {
            message = drawn ? file.problem : model_untexturedMessage(file);
            isWarning = !drawn;
        } else if (std::string failed = picture(file.path); !failed.empty()) {
            message = model_textureError(failed, *it, path);
            isWarning = false;
        } else {
            message = file.warning;
        }
        if (message.empty() || !textureProblems_.insert(message).second) continue;
        if (isWarning) warning(message);
        else error(message);
    }
}

const Checker::LayerFile& Checker::layers(const std::string& path)
{
    auto found = layerFiles_.find(path);
    if (found != layerFiles_.end()) return found->second;
    // faults at a line of the file are reported there, once; a file that cannot be read at
    // every section naming it
    LayerFile info;
    std::string why = failure_of([&] {
        FileImage file;
        if (!zfile_load(path, file, kLayerFileCap)) dkernel_error("Error loading '%s'", path.c_str());
        const std::vector<RenderLayer> layers = layers_parse(file);
        info.drawsModelTextures = layers_drawModelTextures(layers);
        for (const RenderLayer& layer : layers) {
            if (!layer.textured) continue;
            std::string failed = picture(layer.textureName);
            if (!failed.empty()) problems.push_back({file.name, layer.textureLine, failed, false});
        }
    });
    if (!why.empty()) {
        CheckProblem p = located(why, "", 0);
        if (p.line > 0) problems.push_back(p);
        else info.unreadable = why;
    }
    return layerFiles_.emplace(path, info).first->second;
}

void Checker::layerFile(const std::string& path)
{
    const LayerFile& info = layers(path);
    if (!info.unreadable.empty()) error(info.unreadable);
}

void Checker::music(const std::string& path)
{
    auto found = music_.find(path);
    if (found == music_.end()) {
        std::string why = failure_of([&] {
            auto file = ZFile::open(path, "rb");
            if (!file) dkernel_error("file '%s' not found", path.c_str());
            std::vector<unsigned char> bytes;
            if (!file->readAll(bytes, kMaxMusicBytes))
                dkernel_error("FMod: %s (file '%s')", FMOD_ErrorString(kSndErrMemory), path.c_str());
            if (!snd_stream_open(bytes.data(), bytes.size()))
                dkernel_error("FMod: %s (file '%s')", FMOD_ErrorString(snd_error()), path.c_str());
        });
        found = music_.emplace(path, why).first;
    }
    if (!found->second.empty()) error(found->second);
}

void Checker::splines(const Section& s, const CheckRule& rule, const char* typeName)
{
    for (int i = 0; i < s.splineCount; i++) {
        const std::string& path = s.splineFile[i];
        auto found = splines_.find(path);
        if (found == splines_.end()) {
            int channels = 0;
            std::string why = failure_of([&] { channels = motion_load(path)->channels; });
            found = splines_.emplace(path, std::make_pair(why, channels)).first;
        }
        const auto& [why, channels] = found->second;
        if (!why.empty()) {
            error(why);
            continue;
        }
        const int need = channels_needed(rule.channels, i);
        if (channels < need)
            warning(dkernel_format("spline %d '%s' has %d channels, %s reads %d", i, path.c_str(), channels, typeName,
                                   need));
    }
}

// The params a load checks beyond their count: buffer numbers and choices.
void Checker::values(const Section& s, const std::string& type)
{
    const char* name = type.c_str();
    auto buffer = [&](int i) {
        if (section_bufferNumber(s.param[i]) < 0)
            error(dkernel_format("%s: Invalid texture buffer number: %i", name, section_paramInt(s.param[i])));
    };
    // param selector: 0 the picture, 1 the buffer of param bufferParam
    auto choice = [&](int selector, int bufferParam) {
        if (s.param[selector] == 1) buffer(bufferParam);
        else if (s.param[selector] != 0) error(type + ": Invalid value for texture or buffer usage selection");
    };
    if (type == "saveBuffer" || type == "renderBuffer") buffer(0);
    else if (type == "imageMatrix") choice(1, 2);
    else if (type == "particleMatrix") choice(5, 6);
    else if (type == "macroBox" && s.param[4] == 2) buffer(5);
    else if (type == "light" && !(s.param[0] > -1 && s.param[0] < 8)) error("light: Invalid light index");
    else if (type == "efxFog" && s.param[4] != 0 && s.param[4] != 1 && s.param[4] != 2) error("efxFog: invalid fog mode");
    limits(s, type);
}

// Counts of copies, sprites, layers and segments a frame could not draw, as the loads refuse them.
void Checker::limits(const Section& s, const std::string& type)
{
    const char* name = type.c_str();
    auto copies = [&](int i, int max, bool roundUp = false) {
        const float v = s.param[i];
        if (section_countOf(v, roundUp) > max)
            error(dkernel_format("%s: Too many copies: %g (at most %d)", name, v, max));
    };
    auto sprites = [&](float v) {
        if (section_paramInt(v) > kMaxParticles)
            error(dkernel_format("%s: Too many sprites: %g (at most %d)", name, v, kMaxParticles));
        return section_paramInt(v);
    };
    if (type == "efxAccum" || type == "efxRadialBlur") copies(0, kMaxEffectCopies);
    else if (type == "efxRadialGlow") copies(4, kMaxEffectCopies);
    else if (type == "macroBox") copies(0, kMaxMacroBoxLayers);
    else if (type == "objectMatrix") copies(1, kMaxObjectCopies, true);
    else if (type == "imageMatrix") copies(0, kMaxImageMatrixCount, true);
    else if (type == "pathway") sprites(s.duration * s.param[0]);
    else if (type == "ray" && section_paramInt(s.param[1]) > kMaxRaySegments)
        error(dkernel_format("ray: Too many segments: %g (at most %d)", s.param[1], kMaxRaySegments));
    else if (type == "particleMatrix") {
        if (sprites(s.param[0]) < 1) error(dkernel_format("particleMatrix: At least 1 sprite needed: %g", s.param[0]));
        if (s.param[1] != 0 && s.param[1] != 1) error("particleMatrix: invalid modulation");
    } else if (type == "efxDeform") {
        // the largest grid is the driver's, known only with a window
        const int grid = static_cast<uint8_t>(section_paramInt(s.param[0]));
        if (grid < 2) error(dkernel_format("efxDeform: grid size %d is below 2", grid));
        if (static_cast<uint8_t>(section_paramInt(s.param[1])) == 0 || static_cast<uint8_t>(section_paramInt(s.param[2])) == 0)
            error("efxDeform: mesh steps must be 1 to 255");
    }
}

void Checker::section(const Section& s, const std::string& prefix)
{
    at_ = &s;
    prefix_ = prefix;
    const CheckRule& rule = checkRules[s.type];
    const char* typeName = sectionFunction[s.type].name;
    const std::string type = typeName;
    bool countsFit = true;
    auto counts = [&](const char* wanted, const char* what, int n) {
        if (count_fits(wanted, n)) return;
        error((prefix.empty() ? type + ": " : "") + count_message(wanted, what, n));
        countsFit = false;
    };
    counts(rule.params, "param", s.paramCount);
    counts(rule.strings, "string", s.stringCount);
    counts(rule.splines, "spline", s.splineCount);
    if (type == "efxBoxBlur" && s.paramCount != 1 && s.splineCount != 1) {
        error("efxBoxBlur: 1 param or 1 spline needed");
        countsFit = false;
    }
    if (type == "efxRepeat") {
        // its splines go to the repeated section, which checks them against its own type
        if (!countsFit) return splines(s, rule, typeName);
        const int repeated = getSectionByName(s.string[0].c_str());
        if (repeated < 0 || repeated == 0 || repeated == s.type) {
            splines(s, rule, typeName);
            return error(repeated < 0 ? "efxRepeat: unknown section '" + s.string[0] + "'"
                                      : "efxRepeat: section type '" + s.string[0] + "' cannot be repeated");
        }
        if (!(s.param[0] > 0) || !std::isfinite(s.param[0]))
            error("efxRepeat: the period (param 0) must be a positive number of seconds");
        if (!(s.param[1] > 0) || !std::isfinite(s.param[1]))
            error("efxRepeat: the length (param 1) must be a positive number of seconds");
        Section r;
        r.type = repeated;
        r.scriptFile = s.scriptFile;
        r.scriptLine = s.scriptLine;
        r.paramCount = s.paramCount - 3;
        std::copy(s.param.begin() + 3, s.param.begin() + 3 + r.paramCount, r.param.begin());
        r.stringCount = s.stringCount - 1;
        std::copy(s.string.begin() + 1, s.string.begin() + 1 + r.stringCount, r.string.begin());
        r.splineCount = s.splineCount;
        std::copy(s.splineFile.begin(), s.splineFile.begin() + r.splineCount, r.splineFile.begin());
        section(r, "efxRepeat of " + std::string(sectionFunction[repeated].name) + ": ");
        at_ = &s;
        prefix_ = prefix;
        return;
    }
    splines(s, rule, typeName);
    if (countsFit) values(s, type);
    // the files are read whenever the strings are as many as the type reads
    if (!count_fits(rule.strings, s.stringCount)) return;

    const bool pictureShown = rule.pictureSwitch < 0 || s.param[rule.pictureSwitch] == 0;
    const int files = static_cast<int>(std::strlen(rule.files));
    // a missing model texture is an error only when a layer of the section draws model textures
    bool texturesDrawn = true;
    if (const char* l = std::strchr(rule.files, 'l'); l && l - rule.files < s.stringCount)
        texturesDrawn = layers(s.string[l - rule.files]).drawsModelTextures;
    for (int i = 0; i < files && i < s.stringCount; i++) {
        const std::string& name = s.string[i];
        switch (rule.files[i]) {
        case 'p':
            if (pictureShown)
                if (std::string why = picture(name); !why.empty()) error(why);
            break;
        case 'l': layerFile(name); break;
        case 'a': music(name); break;
        case 'M': model(s.string[i - 1] + name, &s.string[i - 1], texturesDrawn); break;
        case 'N': model(s.string[i - 1] + name, nullptr, false); break;
        case 'S': model(name, &s.string[3], texturesDrawn); break;
        case 'm': model(name, nullptr, false); break;
        default: break;
        }
    }
    if (type == "particleObject") {   // a sprite on every vertex of the model, within the sprite limit
        if (auto shape = shapes_.find(s.string[0] + s.string[1]); shape != shapes_.end()) {
            long long total = 0;
            for (int vertices : shape->second) total += vertices;
            if (total > kMaxParticles)
                error((prefix.empty() ? type + ": " : "") +
                      dkernel_format("Too many sprites: %lld (at most %d)", total, kMaxParticles));
        }
    }
    if (type == "objectMorph") {   // the end model must cover the start model, as the load checks
        auto start = shapes_.find(s.string[0]), end = shapes_.find(s.string[1]);
        if (start != shapes_.end() && end != shapes_.end() && !model_shapeFits(start->second, end->second))
            error((prefix.empty() ? type + ": " : "") +
                  dkernel_format("ObjectMorph: end object %s has fewer objects or vertices than start object %s",
                                 s.string[1].c_str(), s.string[0].c_str()));
    }
}


}   // namespace

bool check_countAccepted(int type, CheckCount what, int n)
{
    const CheckRule& rule = checkRules[type];
    const char* wanted = what == CheckCount::Params ? rule.params : what == CheckCount::Strings ? rule.strings : rule.splines;
    return count_fits(wanted, n);
}

std::vector<CheckProblem> check_readScripts()
{
    dkernel_defaultVariables();
    section_clearAll();
    zfile_forgetListings();   // the folders as they are now
    std::vector<ScriptProblem> scriptProblems;
    std::vector<CheckProblem> problems;
    zfile_walk(".", [&](const std::string& path, const char* name) {
        if (!std::strstr(name, ".tvk")) return;
        std::string why = failure_of([&] {
            FileImage script;
            if (!zfile_load(path, script, kScriptCap)) dkernel_error("error opening script file '%s'", path.c_str());
            parser_parseScript(script, scriptProblems);
        });
        if (!why.empty()) problems.push_back({path, 0, why, false});
    });
    parser_resolveTimes(&scriptProblems);
    for (const ScriptProblem& p : scriptProblems) problems.push_back({p.path, p.line, p.message, false});
    for (const ScriptProblem& p : parser_sectionWarnings()) problems.push_back({p.path, p.line, p.message, true});
    return problems;
}

// The scripts read and every section checked: the problems sorted by path and line.
static std::vector<CheckProblem> check_demo_read()
{
    std::vector<CheckProblem> problems = check_readScripts();

    // settings a demo cannot start with, at the script line that set them
    for (const SettingProblem& p : dkernel_settingProblems()) {
        const VariablePlace place = p.variable >= 0 ? variablePlace[p.variable] : VariablePlace{};
        problems.push_back({place.file.empty() ? "." : place.file, place.line, p.message, false});
    }

    // the loading pass needs a loading section before it loads anything
    bool loading = false;
    for (const Section* s = demoSystem.timeline.sectionList; s; s = s->next) loading = loading || s->type == 0;
    if (!loading) problems.push_back({".", 0, "Loading section not found", false});

    const std::vector<CheckProblem> sections = check_sections([](const Section&) { return true; });
    problems.insert(problems.end(), sections.begin(), sections.end());
    for (CheckProblem& p : problems) p.path = report_shownPath(p.path);
    std::stable_sort(problems.begin(), problems.end(), [](const CheckProblem& a, const CheckProblem& b) {
        return a.path != b.path ? a.path < b.path : a.line < b.line;
    });
    section_clearAll();
    return problems;
}

namespace {

std::set<std::string> checkRead;   // every name the check read, as the folder walk writes names

// "./data//a.tga" and "data/a.tga" alike: as the walk names files, without the leading "./".
std::string walk_name(const std::string& path)
{
    std::string name;
    for (char c : path)
        if (c != '/' || name.empty() || name.back() != '/') name += c;
    while (name.rfind("./", 0) == 0) name.erase(0, 2);
    return name;
}

std::string folder_of(const std::string& name)
{
    const size_t slash = name.rfind('/');
    return slash == std::string::npos ? "" : name.substr(0, slash);
}

// Pictures, models and music, by the endings the players of such files give them.
bool is_data_file(const std::string& name)
{
    static constexpr const char* kEndings[] = {".tga", ".png", ".jpg", ".jpeg", ".bmp", ".gif", ".pcx",
                                               ".3ds", ".lwo", ".ogg", ".mp3"};
    for (const char* ending : kEndings) {
        const size_t n = std::strlen(ending);
        if (name.size() > n && strcasecmp(name.c_str() + name.size() - n, ending) == 0) return true;
    }
    return false;
}

// The data files no section names, in the folders where sections name others (so neither a
// folder of recorded frames nor one of sources is listed): information for tidying a demo.
std::vector<CheckProblem> unnamed_data()
{
    std::set<std::string> folders;
    for (const std::string& read : checkRead) folders.insert(folder_of(read));
    std::vector<CheckProblem> notes;
    zfile_walk(".", [&](const std::string& path, const char* name) {
        const std::string file = walk_name(path);
        if (!is_data_file(name) || checkRead.count(file) || !folders.count(folder_of(file))) return;
        notes.push_back({file, 0, "no section names this file", false, true});
    });
    return notes;
}

}   // namespace

std::vector<CheckProblem> check_demo()
{
    checkRead.clear();
    zfile_setReadObserver([](const std::string& path) { checkRead.insert(walk_name(path)); });
    std::vector<CheckProblem> problems = check_demo_read();
    zfile_setReadObserver(nullptr);
    // after the problems, in the walk's order: what can be tidied, once what is wrong is read
    const std::vector<CheckProblem> notes = unnamed_data();
    problems.insert(problems.end(), notes.begin(), notes.end());
    return problems;
}

std::vector<CheckProblem> check_sections(const std::function<bool(const Section&)>& pick)
{
    Checker checker;
    // the warnings the readers give while a section is checked are listed at that section
    static Checker* warnedTo = nullptr;
    warnedTo = &checker;
    report_setWarningObserver([](const std::string& message) { warnedTo->warned(message); });
    for (const Section* s = demoSystem.timeline.sectionList; s; s = s->next) {
        if (!pick(*s)) continue;
        std::string why = failure_of([&] { checker.section(*s); });
        if (!why.empty()) checker.problems.push_back({s->scriptFile, s->scriptLine, why, false});
    }
    report_setWarningObserver(nullptr);
    warnedTo = nullptr;
    return checker.problems;
}

int check_report(const std::vector<CheckProblem>& problems, FILE* out)
{
    int errors = 0, warnings = 0;
    for (const CheckProblem& p : problems) {
        if (p.note) {
            std::fprintf(out, "%s: note: %s\n", p.path.c_str(), p.message.c_str());
            continue;
        }
        std::fprintf(out, "%s:%d: %s%s\n", p.path.c_str(), p.line, p.warning ? "warning: " : "", p.message.c_str());
        (p.warning ? warnings : errors)++;
    }
    std::fprintf(out, "%d error%s, %d warning%s\n", errors, errors == 1 ? "" : "s", warnings, warnings == 1 ? "" : "s");
    std::fflush(out);
    return errors > 0 ? 1 : 0;
}

std::string check_quietly(const std::function<void()>& work)
{
    // the readers trace every line on standard error: not wanted in a report
    std::fflush(stderr);
    const int terminal = fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 3);
    const int quiet = open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (quiet >= 0) {
        dup2(quiet, STDERR_FILENO);
        close(quiet);
    }
    std::string why = failure_of(work);
    std::fflush(stderr);
    if (terminal >= 0) {
        dup2(terminal, STDERR_FILENO);
        close(terminal);
    }
    return why;
}

int check_main(const std::string& folder)
{
    if (!folder.empty() && chdir(folder.c_str()) != 0) {
        std::fprintf(stderr, "travek: cannot enter the folder '%s': %s\n", folder.c_str(), std::strerror(errno));
        return 1;
    }
    std::vector<CheckProblem> problems;
    std::string why = check_quietly([&] { problems = check_demo(); });
    if (!why.empty()) problems.push_back({".", 0, why, false});
    return check_report(problems, stdout);
}
