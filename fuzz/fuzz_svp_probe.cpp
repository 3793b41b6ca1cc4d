// Arbitrary bytes as a sound-velocity probe file, through the window's steps:
// read from a file, the header detected and its pattern built (or the default
// pattern taken), the depth and SV pairs extracted, averaged per metre down to a
// depth of 1 to 256 m, and the column built. Every list a step gives has the
// shape it promises, and a column that was built passes the check that decides
// whether soundings may be corrected with it.
#include "FuzzFile.h"
#include "platform/TextFile.h"
#include "survey/SvpSteps.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {
// Names the line of the check that failed.
void Check(bool ok, int line = __builtin_LINE()) {
    if (ok) return;
    std::fprintf(stderr, "check failed at line %d\n", line);
    std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    const uint8_t control = data[0];
    const int maxDepth = 1 + data[1];
    const svp::Language lang = (control & 8) ? svp::Language::Turkish : svp::Language::English;
    const std::string path =
        fuzzfile::Write("probe.txt", std::string_view(reinterpret_cast<const char*>(data + 2), size - 2));
    std::string bytes;
    Check(platform::ReadFileBytes(path, bytes));
    const svp::Lines list1 = svp::SplitLines(bytes);

    std::string pattern = svp::kDefaultPattern;
    bool svFirst = (control & 2) != 0;
    const svp::Detection d = svp::DetectPattern(list1, lang);
    if (d.ok) {
        Check(!d.pattern.empty());
        Check(d.headerLine >= 0 && static_cast<size_t>(d.headerLine) < list1.size());
        Check(d.svColumn >= 0 && d.pressureColumn >= 0 && d.svColumn != d.pressureColumn);
        if (control & 1) {
            pattern = d.pattern;
            svFirst = d.svFirst;
        }
    } else {
        Check(!d.error.empty());
    }

    int asked = 0;
    const svp::ExtractResult pairs = svp::ExtractPairs(list1, pattern, svFirst, lang, [&](const std::string& m) {
        Check(!m.empty());
        return ++asked <= 3 || (control & 4);
    });
    if (!pairs.ok) {
        Check(!pairs.error.empty());
        return 0;
    }
    for (const std::string& l : pairs.list2) {
        const auto v = svp::ReadListLine(l);
        Check(v.has_value() && std::isfinite(v->sv));
        Check(v->sv >= 1350 && v->sv <= 1600);
    }

    const svp::AverageResult avg = svp::AveragePerMetre(pairs.list2, maxDepth, lang);
    if (!avg.ok) {
        Check(!avg.error.empty());
        return 0;
    }
    for (size_t i = 0; i < avg.list3.size(); ++i) {
        if (svp::Trim(avg.list3[i]).empty()) continue;
        const auto v = svp::ReadListLine(avg.list3[i]);
        Check(v.has_value() && v->count.has_value() && *v->count >= 0);
        Check(v->sv >= 1350 && v->sv <= 1600);
    }

    const svp::ColumnResult column = svp::BuildColumn(avg.list3, maxDepth, lang);
    if (!column.ok) {
        Check(!column.error.empty());
        return 0;
    }
    Check(column.list4.size() == static_cast<size_t>(maxDepth) + 1);
    Check(svp::CheckColumn(column.list4, lang).empty());
    return 0;
}
