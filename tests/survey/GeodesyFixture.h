#pragma once
// Reader of the geodesy fixture tables that PROJ produced
// (tests/tools/make_geodesy_fixtures.sh): "# <kind> <numbers>" lines
// carry the parameter set, the other lines are rows of numbers.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <locale>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace geodesy_fixture {

struct Table {
    std::string name;
    std::map<std::string, std::vector<double>> params; // kind -> numbers
    std::vector<std::vector<double>> rows;

    const std::vector<double>& Param(const std::string& kind) const {
        static const std::vector<double> none;
        auto it = params.find(kind);
        return it == params.end() ? none : it->second;
    }
};

inline std::string Folder() { return std::string(QUARNEL_FIXTURES) + "/survey"; }

inline Table Load(const std::filesystem::path& path) {
    Table t;
    t.name = path.filename().string();
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream ss(line);
        ss.imbue(std::locale::classic());
        if (line.rfind("# ", 0) == 0) {
            std::string hash, kind;
            ss >> hash >> kind;
            std::vector<double> v;
            double x;
            while (ss >> x) v.push_back(x);
            if (!v.empty() && ss.eof()) t.params[kind] = v;
            continue;
        }
        std::vector<double> row;
        double x;
        while (ss >> x) row.push_back(x);
        if (!row.empty()) t.rows.push_back(row);
    }
    return t;
}

// Every table whose file name starts with the prefix, in name order.
inline std::vector<Table> LoadAll(const std::string& prefix) {
    std::vector<std::filesystem::path> paths;
    for (const auto& e : std::filesystem::directory_iterator(Folder())) {
        const std::string n = e.path().filename().string();
        if (n.rfind(prefix, 0) == 0 && e.path().extension() == ".txt") paths.push_back(e.path());
    }
    std::sort(paths.begin(), paths.end());
    std::vector<Table> out;
    for (const auto& p : paths) out.push_back(Load(p));
    return out;
}

} // namespace geodesy_fixture
