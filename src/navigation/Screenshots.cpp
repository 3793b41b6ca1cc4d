#include "navigation/Screenshots.h"

#include <QBuffer>
#include <QImageWriter>

#include <cstdio>
#include <cstring>

#include "platform/TextFile.h"

namespace screenshots {

std::vector<std::string> MonitorNames(const std::vector<QRect>& monitors) {
    std::vector<std::string> names;
    const size_t n = monitors.size();
    for (size_t i = 0; i < n; ++i) {
        bool leftSmaller = false, leftLarger = false, topSmaller = false, topLarger = false;
        for (size_t j = 0; j < n; ++j) {
            if (j == i) continue;
            leftSmaller |= monitors[j].left() < monitors[i].left();
            leftLarger |= monitors[j].left() > monitors[i].left();
            topSmaller |= monitors[j].top() < monitors[i].top();
            topLarger |= monitors[j].top() > monitors[i].top();
        }
        std::string name;
        if (n == 1)
            name = "Primary";
        else if (!leftSmaller && leftLarger)
            name = "Left";
        else if (!leftLarger && leftSmaller)
            name = "Right";
        else if (leftSmaller && leftLarger)
            name = "Middle";
        else if (!topSmaller && topLarger)
            name = "Top";
        else if (!topLarger && topSmaller)
            name = "Bottom";
        else
            name = "Monitor" + std::to_string(i + 1);
        for (const std::string& earlier : names)
            if (earlier == name) {
                name += std::to_string(i + 1);
                break;
            }
        names.push_back(name);
    }
    return names;
}

std::string Folder(const std::string& dayLogFolder) {
    std::string f = dayLogFolder;
    if (!f.empty() && f.back() == '/') f.pop_back();
    const size_t s = f.find_last_of('/');
    return (s == std::string::npos ? std::string() : f.substr(0, s + 1)) + "PNG/";
}

std::string FileName(const std::string& folder, const platform::DateTime& t, const std::string& name) {
    char stamp[40];
    std::snprintf(stamp, sizeof stamp, "%04d-%02d-%02d %02d%02d%02d", t.year, t.month, t.day, t.hour, t.minute,
                  t.second);
    return folder + "QZY " + stamp + " " + name + ".png";
}

TWriter::Result TWriter::Write(const QImage& image, const std::string& path) {
    Result r;
    r.path = path;
    // The picture is encoded in memory first: only whole files reach the disk.
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter w(&buffer, "png");
    w.setQuality(0); // the PNG writer's quality 0 is zlib level 9
    if (!w.write(image.convertToFormat(QImage::Format_RGB888))) {
        r.error = w.errorString().toStdString();
        return r;
    }
    platform::AtomicFile f(path);
    if (!f.Write(std::string_view(png.constData(), static_cast<size_t>(png.size()))) || !f.Commit()) {
        r.error = std::strerror(f.Error());
        return r;
    }
    r.ok = true;
    return r;
}

} // namespace screenshots
