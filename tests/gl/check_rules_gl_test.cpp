// The check mode's table of count rules against the loads themselves: for every section type
// and each of its params, strings and splines, a count the table refuses makes the real load
// stop with a count message, and a count it accepts does not.
#include <gtest/gtest.h>

#include <string>

#include "app/check.h"
#include "base/demo.h"
#include "base/report.h"
#include "script/section.h"
#include "script/spline.h"
#include "resources/model.h"
#include "resources/texture.h"
#include "support/kernel_run.h"

namespace {

constexpr int kMostTried = 18;   // counts 0..18: past every rule's largest number

// The smallest count the table accepts.
int accepted_count(int type, CheckCount what)
{
    for (int n = 0; n <= kMostTried; n++)
        if (check_countAccepted(type, what, n)) return n;
    return -1;
}

// A load's message about a count (the other messages are about files and values).
bool is_count_message(const std::string& message, CheckCount what)
{
    const char* words[] = {"param", "string", "spline"};
    const std::string word = words[static_cast<int>(what)];
    const bool aboutCount = message.find("needed") != std::string::npos ||
                            message.find("required") != std::string::npos ||
                            message.find("number of params") != std::string::npos;
    const bool aboutWord = message.find(word) != std::string::npos ||
                           (what == CheckCount::Params && message.find("float") != std::string::npos);
    return aboutCount && aboutWord;
}

// The message of the load of a section with these counts (params 0, strings empty, splines of
// one key of zeros), or "" when it loads.
std::string load_message(int type, int params, int strings, int splines)
{
    Section s;
    s.type = type;
    s.start = 0, s.end = 10, s.duration = 10;
    s.paramCount = params;
    s.stringCount = strings;
    s.splineCount = splines;
    for (int i = 0; i < splines; i++) {
        s.spline[i] = std::make_unique<Spline>();
        s.spline[i]->keys.emplace_back();
        s.spline[i]->channels = kSplineChannels;
        s.splineFile[i] = "zero.spl";
    }
    std::string message;
    try {
        section_call(s, sectionFunction[type].load);
    } catch (const DemoError& e) {
        message = e.what();
    }
    return message;
}

TEST(CheckRules, AgreeWithEveryLoadsCountChecks)
{
    driver_start();
    demoSystem.config.sound = 1;
    for (int type = 0; type < kSectionTypeCount; type++) {
        const std::string name = sectionFunction[type].name;
        // the accumulation buffer is checked before the counts, a sound section reads its file
        // before its params, and efxBoxBlur's rule joins two counts (its own end-to-end test)
        if (name == "efxMotionBlurAccum" || name == "sound" || name == "efxBoxBlur") continue;
        const int counts[3] = {accepted_count(type, CheckCount::Params), accepted_count(type, CheckCount::Strings),
                               accepted_count(type, CheckCount::Splines)};
        for (CheckCount what : {CheckCount::Params, CheckCount::Strings, CheckCount::Splines}) {
            for (int n = 0; n <= kMostTried; n++) {
                int c[3] = {counts[0], counts[1], counts[2]};
                c[static_cast<int>(what)] = n;
                const std::string message = load_message(type, c[0], c[1], c[2]);
                EXPECT_EQ(is_count_message(message, what), !check_countAccepted(type, what, n))
                    << name << " with " << c[0] << " params, " << c[1] << " strings, " << c[2]
                    << " splines: '" << message << "'";
            }
        }
        tex_freeAll();
        model_freeAll();
    }
    demoSystem.config.sound = 0;
}

}   // namespace
