#include "formats/Tolvexkmzloader.h"

#include <QDir>
#include <QString>
#include <QTemporaryDir>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

#include "formats/InputFile.h"
#include "platform/Formats.h"
#include "platform/LargePages.h"
#include "platform/TextFile.h"
#include "platform/VectorState.h"

namespace {

bool IsBlankOrControl(char c) { return static_cast<unsigned char>(c) <= 32; }

std::string_view Trim(std::string_view s) {
    size_t a = 0, b = s.size();
    while (a < b && IsBlankOrControl(s[a])) ++a;
    while (b > a && IsBlankOrControl(s[b - 1])) --b;
    return s.substr(a, b - a);
}

// The end of the tag whose name ("<name") ends at q: the position of its '>', npos
// when none follows. starts tells whether it is a start tag of that name, which
// may carry attributes; a tag whose name only begins so ("<PointStyle") does not
// count (q is returned), nor one that closes itself ("<Point/>").
size_t TagEnd(std::string_view s, size_t q, bool& starts) {
    starts = false;
    if (q >= s.size()) return std::string_view::npos;
    if (s[q] == '>') {
        starts = true;
        return q;
    }
    if (!IsBlankOrControl(s[q]) && s[q] != '/') return q;
    const size_t gt = s.find('>', q);
    starts = gt != std::string_view::npos && s[gt - 1] != '/';
    return gt;
}

// Position of the start tag "<name" (open = "<name") at or after from, with
// contentStart set just behind its '>' (see TagEnd). npos when there is none.
size_t FindStartTag(std::string_view s, std::string_view open, size_t from, size_t& contentStart) {
    for (;;) {
        const size_t p = s.find(open, from);
        if (p == std::string_view::npos) return p;
        bool starts = false;
        const size_t end = TagEnd(s, p + open.size(), starts);
        if (end == std::string_view::npos) return end;
        if (starts) {
            contentStart = end + 1;
            return p;
        }
        from = end;
    }
}

// Whether text, all behind the last whole placemark, closes the document: a
// "</kml>" (white space allowed before its '>') before any placemark start tag,
// which would be one that never ended and so holds the rest as its text.
// Comments and CDATA sections hide both, as they do from an XML reader; a text
// that ends inside one was cut there.
bool ClosesDocument(std::string_view text) {
    struct Hidden {
        std::string_view open, close;
    };
    static constexpr Hidden kHidden[] = {{"<!--", "-->"}, {"<![CDATA[", "]]>"}};
    static constexpr std::string_view kPlacemark = "<Placemark", kEnd = "</kml";
    size_t p = 0;
    while ((p = text.find('<', p)) != std::string_view::npos) {
        const std::string_view at = text.substr(p);
        const Hidden* hidden = nullptr;
        for (const Hidden& h : kHidden)
            if (at.starts_with(h.open)) hidden = &h;
        if (hidden) {
            const size_t e = text.find(hidden->close, p + hidden->open.size());
            if (e == std::string_view::npos) return false;
            p = e + hidden->close.size();
        } else if (at.starts_with(kPlacemark)) {
            bool starts = false;
            p = TagEnd(text, p + kPlacemark.size(), starts);
            if (starts || p == std::string_view::npos) return false;
        } else if (at.starts_with(kEnd)) {
            p += kEnd.size();
            while (p < text.size() && (text[p] == ' ' || text[p] == '\t' || text[p] == '\r' || text[p] == '\n')) ++p;
            if (p < text.size() && text[p] == '>') return true;
        } else {
            ++p;
        }
    }
    return false;
}

// The trimmed text of the first element "<tag ...>text</tag>" in block, empty when absent.
std::string ElementText(std::string_view block, std::string_view open, std::string_view close) {
    size_t cs = 0;
    if (FindStartTag(block, open, 0, cs) == std::string_view::npos) return {};
    const size_t e = block.find(close, cs);
    if (e == std::string_view::npos) return {};
    return std::string(Trim(block.substr(cs, e - cs)));
}

bool EndsWithNoCase(std::string_view s, std::string_view suffix) {
    return s.size() >= suffix.size() && platform::SameTextAscii(s.substr(s.size() - suffix.size()), suffix);
}

// Why an entry name is not allowed to be unpacked, or empty when it may be.
std::string UnsafeEntryName(std::string_view name) {
    if (name.empty()) return "Empty entry name in KMZ archive";
    if (name[0] == '/' || name[0] == '\\' || (name.size() >= 2 && name[1] == ':'))
        return "Absolute path in KMZ archive: " + std::string(name);
    // Windows tools take both separators, so ".." is looked for between either.
    size_t start = 0;
    for (size_t i = 0; i <= name.size(); ++i) {
        if (i == name.size() || name[i] == '/' || name[i] == '\\') {
            if (name.substr(start, i - start) == "..") return "Unsafe path in KMZ archive: " + std::string(name);
            start = i + 1;
        }
    }
    return {};
}

// Creates every missing folder of rel (a relative path with '/') below root.
bool MakeParents(const std::string& root, const std::string& rel) {
    size_t p = 0;
    while ((p = rel.find('/', p)) != std::string::npos) {
        const std::string dir = root + "/" + rel.substr(0, p);
        if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) return false;
        struct stat st {};
        if (::lstat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
        ++p;
    }
    return true;
}

struct ZipDiscard {
    void operator()(zip_t* z) const { zip_discard(z); }
};
struct ZipFileClose {
    void operator()(zip_file_t* f) const { zip_fclose(f); }
};

} // namespace

TTolvexKMZLoader::TTolvexKMZLoader() = default;

TTolvexKMZLoader::~TTolvexKMZLoader() { RemoveTempFolder(); }

std::string TTolvexKMZLoader::DecodeKMLText(std::string_view bytes) {
    QString wide;
    bool widened = false;
    if (bytes.size() >= 3 && static_cast<unsigned char>(bytes[0]) == 0xEF &&
        static_cast<unsigned char>(bytes[1]) == 0xBB && static_cast<unsigned char>(bytes[2]) == 0xBF) {
        bytes.remove_prefix(3);
    } else if (bytes.size() >= 2 && ((static_cast<unsigned char>(bytes[0]) == 0xFF &&
                                       static_cast<unsigned char>(bytes[1]) == 0xFE) ||
                                      (static_cast<unsigned char>(bytes[0]) == 0xFE &&
                                       static_cast<unsigned char>(bytes[1]) == 0xFF))) {
        const bool le = static_cast<unsigned char>(bytes[0]) == 0xFF;
        const size_t n = (bytes.size() - 2) / 2;
        wide.resize(static_cast<qsizetype>(n));
        const auto* b = reinterpret_cast<const unsigned char*>(bytes.data()) + 2;
        for (size_t i = 0; i < n; ++i)
            wide[static_cast<qsizetype>(i)] =
                QChar(static_cast<char16_t>(le ? b[2 * i] | (b[2 * i + 1] << 8) : (b[2 * i] << 8) | b[2 * i + 1]));
        widened = true;
    }
    QByteArray utf8;
    if (widened) {
        utf8 = wide.toUtf8();
        bytes = std::string_view(utf8.constData(), static_cast<size_t>(utf8.size()));
    }
    // Lines end at CR LF, LF or a lone CR; each is stored followed by CR LF.
    std::string out;
    out.reserve(bytes.size() + bytes.size() / 32 + 2);
    platform::AdviseLargePages(out.data(), out.capacity());
    size_t i = 0;
    while (i < bytes.size()) {
        size_t e = i;
        while (e < bytes.size() && bytes[e] != '\n' && bytes[e] != '\r') ++e;
        out.append(bytes.data() + i, e - i);
        out += "\r\n";
        if (e < bytes.size() && bytes[e] == '\r' && e + 1 < bytes.size() && bytes[e + 1] == '\n') ++e;
        i = e + 1;
    }
    return out;
}

bool TTolvexKMZLoader::ReadKMLFile(const std::string& path, std::string& text) {
    platform::FileImage bytes;
    if (!platform::ReadFileBytes(path, bytes, &LastError, formats::kMaxKmlFileBytes)) return false;
    text = DecodeKMLText(bytes.view());
    return true;
}

bool TTolvexKMZLoader::LoadFromFile(const std::string& path) {
    platform::CleanVectorState();
    Placemarks.clear();
    LastError.clear();
    LastWarning.clear();
    const std::string name = path.substr(path.find_last_of('/') == std::string::npos ? 0 : path.find_last_of('/') + 1);
    const size_t dot = name.find_last_of('.');
    const bool kmz = dot != std::string::npos && platform::SameTextAscii(std::string_view(name).substr(dot), ".kmz");
    if (!kmz) {
        std::string text;
        const bool ok = ReadKMLFile(path, text) && ParseKML(text);
        RemoveTempFolder();
        return ok;
    }

    const std::string text = ExtractKMZ(path);
    if (text.empty() && !LastError.empty()) {
        RemoveTempFolder();
        return false;
    }
    bool anyText = !text.empty();
    bool whole = ParseInto(text);
    // An archive whose main KML only links to others (a NetworkLink to
    // layers/p.kml, as GDAL writes them) holds its placemarks in those.
    if (Placemarks.empty()) {
        for (const std::string& rel : kmlEntries_) {
            if (rel == chosenKml_) continue;
            std::string more;
            if (!ReadKMLFile(TempFolder + "/" + rel, more)) continue;
            anyText = anyText || !more.empty();
            whole = ParseInto(more) && whole;
        }
    }
    RemoveTempFolder();
    if (Placemarks.empty()) {
        LastError = anyText ? "No placemark with coordinates found" : "Empty KML content";
        return false;
    }
    LastError.clear();
    if (!whole) LastWarning = kEndsBeforeClosingTag;
    return true;
}

std::string TTolvexKMZLoader::ExtractKMZ(const std::string& path) {
    RemoveTempFolder();
    LastError.clear();
    kmlEntries_.clear();
    chosenKml_.clear();

    const int fd = formats::OpenRegularFile(path, &LastError);
    if (fd < 0) return {};
    struct stat archive {};
    if (::fstat(fd, &archive) != 0 || archive.st_size > kMaxInflatedBytes) {
        ::close(fd);
        LastError = "File too large: " + path;
        return {};
    }
    int zerr = 0;
    std::unique_ptr<zip_t, ZipDiscard> za(zip_fdopen(fd, ZIP_CHECKCONS, &zerr));
    if (!za) {
        ::close(fd);
        zip_error_t ze;
        zip_error_init_with_code(&ze, zerr);
        LastError = std::string("Cannot open KMZ archive: ") + zip_error_strerror(&ze);
        zip_error_fini(&ze);
        return {};
    }
    const zip_int64_t n = zip_get_num_entries(za.get(), 0);
    if (n < 0 || n > kMaxEntries) {
        LastError = "KMZ archive too large";
        return {};
    }

    // Only the entries that can be the drawing are unpacked; pictures, models and
    // whatever else an archive carries are passed over unread, whatever their
    // size or name. Every KML entry is checked before the first byte is written,
    // so a refused archive leaves nothing behind.
    std::vector<std::pair<zip_uint64_t, std::string>> kml;
    int64_t declared = 0;
    for (zip_int64_t i = 0; i < n; ++i) {
        const char* raw = zip_get_name(za.get(), static_cast<zip_uint64_t>(i), 0);
        std::string entry = raw ? raw : "";
        if (!EndsWithNoCase(entry, ".kml")) continue;
        if (std::string why = UnsafeEntryName(entry); !why.empty()) {
            LastError = why;
            return {};
        }
        zip_uint8_t opsys = 0;
        zip_uint32_t attr = 0;
        if (zip_file_get_external_attributes(za.get(), static_cast<zip_uint64_t>(i), 0, &opsys, &attr) == 0 &&
            opsys == ZIP_OPSYS_UNIX && S_ISLNK(attr >> 16)) {
            LastError = "Symbolic link in KMZ archive: " + entry;
            return {};
        }
        zip_stat_t st;
        zip_stat_init(&st);
        if (zip_stat_index(za.get(), static_cast<zip_uint64_t>(i), 0, &st) != 0) {
            LastError = "Damaged KMZ archive: " + entry;
            return {};
        }
        if ((st.valid & ZIP_STAT_ENCRYPTION_METHOD) && st.encryption_method != ZIP_EM_NONE) {
            LastError = "Encrypted entry in KMZ archive: " + entry;
            return {};
        }
        // A declared size is only a hint (it may lie); what counts is below.
        if (st.valid & ZIP_STAT_SIZE) {
            if (st.size > uint64_t(formats::kMaxKmlFileBytes)) {
                LastError = "KML entry too large: " + entry;
                return {};
            }
            declared += static_cast<int64_t>(st.size);
            if (declared > kMaxInflatedBytes) {
                LastError = "KMZ archive too large";
                return {};
            }
        }
        for (char& c : entry)
            if (c == '\\') c = '/';
        kml.emplace_back(static_cast<zip_uint64_t>(i), std::move(entry));
    }

    tempDir_ = std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/quarnel_kmz_XXXXXX"));
    if (!tempDir_->isValid()) {
        tempDir_.reset();
        LastError = "Cannot create a temporary folder for the KMZ archive";
        return {};
    }
    TempFolder = tempDir_->path().toStdString();

    int64_t inflated = 0;
    std::vector<char> buf(1 << 16);
    for (const auto& [index, rel] : kml) {
        if (!MakeParents(TempFolder, rel)) {
            LastError = "Cannot unpack KMZ entry: " + rel;
            return {};
        }
        std::unique_ptr<zip_file_t, ZipFileClose> zf(zip_fopen_index(za.get(), index, 0));
        if (!zf) {
            LastError = "Damaged KMZ archive: " + rel + " (" + zip_strerror(za.get()) + ")";
            return {};
        }
        const std::string out = TempFolder + "/" + rel;
        const int ofd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (ofd < 0) {
            LastError = "Cannot unpack KMZ entry: " + rel;
            return {};
        }
        bool ok = true;
        int64_t entryBytes = 0;
        for (;;) {
            const zip_int64_t r = zip_fread(zf.get(), buf.data(), buf.size());
            if (r == 0) break;
            if (r < 0) {
                LastError = "Damaged KMZ archive: " + rel + " (" + zip_file_strerror(zf.get()) + ")";
                ok = false;
                break;
            }
            inflated += r;
            entryBytes += r;
            if (entryBytes > formats::kMaxKmlFileBytes) {
                LastError = "KML entry too large: " + rel;
                ok = false;
                break;
            }
            if (inflated > kMaxInflatedBytes) {
                LastError = "KMZ archive too large";
                ok = false;
                break;
            }
            for (zip_int64_t w = 0; w < r;) {
                const ssize_t k = ::write(ofd, buf.data() + w, static_cast<size_t>(r - w));
                if (k < 0 && errno == EINTR) continue;
                if (k <= 0) {
                    LastError = "Cannot unpack KMZ entry: " + rel;
                    ok = false;
                    break;
                }
                w += k;
            }
            if (!ok) break;
        }
        ::close(ofd);
        if (!ok) return {};
        kmlEntries_.push_back(rel);
    }

    // doc.kml, else the first ".kml" at the top level, both in archive order.
    for (const std::string& rel : kmlEntries_)
        if (rel.find('/') == std::string::npos && platform::SameTextAscii(rel, "doc.kml")) {
            chosenKml_ = rel;
            break;
        }
    if (chosenKml_.empty())
        for (const std::string& rel : kmlEntries_)
            if (rel.find('/') == std::string::npos) {
                chosenKml_ = rel;
                break;
            }
    if (chosenKml_.empty()) {
        LastError = "No KML file found in KMZ archive";
        return {};
    }
    std::string text;
    if (!ReadKMLFile(TempFolder + "/" + chosenKml_, text)) {
        LastError = "Failed to read extracted KML file";
        return {};
    }
    return text;
}

void TTolvexKMZLoader::RemoveTempFolder() {
    if (tempDir_) tempDir_.reset(); // removes the folder with everything in it
    TempFolder.clear();
}

bool TTolvexKMZLoader::ParseKML(const std::string& text) {
    Placemarks.clear();
    LastError.clear();
    LastWarning.clear();
    if (text.empty()) {
        LastError = "Empty KML content";
        return false;
    }
    const bool whole = ParseInto(text);
    if (Placemarks.empty()) {
        LastError = "No placemark with coordinates found";
        return false;
    }
    if (!whole) LastWarning = kEndsBeforeClosingTag;
    return true;
}

bool TTolvexKMZLoader::ParseInto(std::string_view text) {
    static constexpr std::string_view kOpen = "<Placemark", kClose = "</Placemark>";
    // Room for every placemark the text may hold, taken at once: a million of
    // them would otherwise be moved twenty times over as the list grows.
    size_t expected = Placemarks.size();
    for (const char* p = text.data(); const void* hit = memmem(p, size_t(text.data() + text.size() - p), kOpen.data(), kOpen.size());
         p = static_cast<const char*>(hit) + kOpen.size())
        ++expected;
    if (expected > Placemarks.capacity()) {
        Placemarks.reserve(expected);
        platform::AdviseLargePages(Placemarks.data(), Placemarks.capacity() * sizeof(TKMLPlacemark));
    }
    size_t pos = 0; // behind the last whole placemark
    for (;;) {
        size_t cs = 0;
        const size_t start = FindStartTag(text, kOpen, pos, cs);
        if (start == std::string_view::npos) break;
        const size_t ce = text.find(kClose, cs);
        if (ce == std::string_view::npos) break;
        const std::string_view block = text.substr(cs, ce - cs);
        pos = ce + kClose.size();
        TKMLPlacemark pm;
        pm.Name = ElementText(block, "<name", "</name>");
        pm.Description = ElementText(block, "<description", "</description>");
        ParseGeometries(block, pm);
        if (!pm.Geometries.empty()) Placemarks.push_back(std::move(pm));
    }
    // Only the text behind the last whole placemark can close the document. The
    // scanner may have stopped at a placemark start inside a comment, so the
    // whole of that text is read again, not just the part before it.
    return ClosesDocument(text.substr(pos));
}

void TTolvexKMZLoader::ParseGeometries(std::string_view block, TKMLPlacemark& placemark) {
    struct Pass {
        std::string_view open, close;
        int type;
    };
    static constexpr Pass kPasses[] = {{"<Point", "</Point>", kgtPoint},
                                       {"<LineString", "</LineString>", kgtLineString},
                                       {"<Polygon", "</Polygon>", kgtPolygon}};
    for (const Pass& pass : kPasses) {
        size_t pos = 0;
        for (;;) {
            size_t cs = 0;
            if (FindStartTag(block, pass.open, pos, cs) == std::string_view::npos) break;
            const size_t ce = block.find(pass.close, cs);
            if (ce == std::string_view::npos) break;
            const std::string_view g = block.substr(cs, ce - cs);
            pos = ce + pass.close.size();
            // Only the first coordinates element: a polygon gives its outer ring.
            size_t ccs = 0;
            if (FindStartTag(g, "<coordinates", 0, ccs) == std::string_view::npos) continue;
            const size_t cce = g.find("</coordinates>", ccs);
            if (cce == std::string_view::npos) continue;
            TKMLGeometry geom;
            geom.GeometryType = pass.type;
            ParseCoordinates(g.substr(ccs, cce - ccs), geom.Points);
            if (!geom.Points.empty()) placemark.Geometries.push_back(std::move(geom));
        }
    }
}

void TTolvexKMZLoader::Convert(TKMLPoint& p) const {
    if (!OnConvertCoordinate) return;
    double x = 0, y = 0;
    OnConvertCoordinate(&x, &y, p.Latitude, p.Longitude);
    if (std::isfinite(x) && std::isfinite(y)) {
        p.X = x;
        p.Y = y;
    } else {
        p.X = p.Y = 0;
    }
}

void TTolvexKMZLoader::ParseCoordinates(std::string_view text, std::vector<TKMLPoint>& points) {
    // Tuples are separated by blanks, tabs, LF and CR LF; a lone CR stays part
    // of its tuple (and spoils it unless it stands at an end).
    size_t i = 0;
    const size_t n = text.size();
    auto isSep = [&](size_t k) {
        const char c = text[k];
        return c == ' ' || c == '\t' || c == '\n' || (c == '\r' && k + 1 < n && text[k + 1] == '\n');
    };
    while (i < n) {
        while (i < n && isSep(i)) ++i;
        const size_t start = i;
        while (i < n && !isSep(i)) ++i;
        const std::string_view token = Trim(text.substr(start, i - start));
        if (token.empty()) continue;
        const size_t c1 = token.find(',');
        if (c1 == std::string_view::npos) continue;
        const std::string_view lonText = token.substr(0, c1);
        const std::string_view r = token.substr(c1 + 1);
        const size_t c2 = r.find(',');
        const std::string_view latText = c2 == std::string_view::npos ? r : r.substr(0, c2);
        const std::string_view altText = c2 == std::string_view::npos ? std::string_view("0") : r.substr(c2 + 1);
        const auto lon = platform::ParseDouble(lonText);
        const auto lat = platform::ParseDouble(latText);
        // An unreadable position is dropped rather than drawn at 0.
        if (!lon || !lat || !std::isfinite(*lon) || !std::isfinite(*lat)) continue;
        if (std::fabs(*lon) > 180 || std::fabs(*lat) > 90) continue;
        if (*lon == 0 && *lat == 0) continue;
        TKMLPoint p;
        p.Longitude = *lon;
        p.Latitude = *lat;
        const auto alt = platform::ParseDouble(altText);
        p.Altitude = alt && std::isfinite(*alt) ? *alt : 0;
        Convert(p);
        points.push_back(p);
    }
}

std::vector<TKMLPoint> TTolvexKMZLoader::GetAllPoints() const {
    std::vector<TKMLPoint> out;
    for (const TKMLPlacemark& pm : Placemarks)
        for (const TKMLGeometry& g : pm.Geometries)
            if (g.GeometryType == kgtPoint) out.insert(out.end(), g.Points.begin(), g.Points.end());
    return out;
}

std::vector<std::vector<TKMLPoint>> TTolvexKMZLoader::GetAllPolylines() const {
    std::vector<std::vector<TKMLPoint>> out;
    for (const TKMLPlacemark& pm : Placemarks)
        for (const TKMLGeometry& g : pm.Geometries)
            if ((g.GeometryType == kgtLineString || g.GeometryType == kgtPolygon) && g.Points.size() > 1)
                out.push_back(g.Points);
    return out;
}

void TTolvexKMZLoader::ConvertCoordinates() {
    if (!OnConvertCoordinate) return;
    for (TKMLPlacemark& pm : Placemarks)
        for (TKMLGeometry& g : pm.Geometries)
            for (TKMLPoint& p : g.Points) Convert(p);
}
