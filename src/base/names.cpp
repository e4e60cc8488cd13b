// Edit distance between names and the nearest known name, for the parser's messages.
#include "base/names.h"

#include <algorithm>
#include <cctype>

int names_distance(const std::string& a, const std::string& b)
{
    auto same = [](char x, char y) { return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y)); };
    const size_t n = a.size(), m = b.size();
    // three rows of the table: i - 2, i - 1 and i
    std::vector<int> before(m + 1), previous(m + 1), current(m + 1);
    for (size_t j = 0; j <= m; j++) previous[j] = int(j);
    for (size_t i = 1; i <= n; i++) {
        current[0] = int(i);
        for (size_t j = 1; j <= m; j++) {
            int cost = same(a[i - 1], b[j - 1]) ? 0 : 1;
            current[j] = std::min({previous[j] + 1, current[j - 1] + 1, previous[j - 1] + cost});
            // two neighbours swapped ("strat" for "start") count as one edit
            if (i > 1 && j > 1 && same(a[i - 1], b[j - 2]) && same(a[i - 2], b[j - 1]))
                current[j] = std::min(current[j], before[j - 2] + 1);
        }
        std::swap(before, previous);
        std::swap(previous, current);
    }
    return previous[m];
}

std::string names_nearest(const std::string& name, const std::vector<std::string>& known)
{
    if (name.empty()) return "";
    // close means about one edit in three letters, at least one, at most three
    const int limit = std::clamp(int(name.size()) / 3, 1, 3);
    std::string best;
    int bestDistance = limit + 1;
    for (const std::string& k : known) {
        int d = names_distance(name, k);
        if (d < bestDistance) {   // the first of equally near names wins
            bestDistance = d;
            best = k;
        }
    }
    return best;
}

std::string names_hint(const std::string& name, const std::vector<std::string>& known)
{
    std::string nearest = names_nearest(name, known);
    return nearest.empty() ? "" : ", did you mean " + nearest + "?";
}
