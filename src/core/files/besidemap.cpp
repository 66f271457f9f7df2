/*
 * Builds the paths of the files that lie beside a map image and finds existing ones whatever their
 * letter case. A path is made in one of three ways: by swapping the extension through basePath, by
 * appending to the whole path, or by replacing the last three characters. The find functions pass
 * a path to a Folder, which first tries the exact path and only on a miss compares file names
 * against a single sorted listing. findWorldFiles shares one Folder across all candidates, so the
 * folder is listed at most once. The writing functions fall back to a built name when nothing
 * exists.
 */
#include "core/files/besidemap.h"

#include <QDir>
#include <QFileInfo>

namespace karte::besidemap {

namespace {

// The map path without its extension (and the dot before it); the whole
// path when the file name has no extension.
QString basePath(const QString& mapPath)
{
    const QString suffix = QFileInfo(mapPath).suffix();
    // Example: "d/karte.jpeg" has suffix "jpeg", so 4 + 1 characters are chopped, giving
    // "d/karte".
    return suffix.isEmpty() ? mapPath : mapPath.chopped(suffix.size() + 1);
}

// The names in one folder, listed once and only when an exact look-up
// missed.
class Folder {
public:
    explicit Folder(const QDir& dir) : _dir(dir) {}

    QString find(const QString& path)
    {
        const QFileInfo info(path);
        // isFile is false for a missing path and for a directory, so both fall through to the
        // listing. The listing holds files only, so a directory never matches.
        if (info.isFile())
            return path;
        if (!_listed) {
            // The listing is sorted by name, so when several names differ only in case, the first
            // in that order wins.
            _names = _dir.entryList(QDir::Files | QDir::Hidden, QDir::Name);
            _listed = true;
        }
        const QString wanted = info.fileName();
        for (const QString& name : std::as_const(_names)) {
            // Only the file name is compared; the folder part of `path` is taken to be `_dir`.
            if (name.compare(wanted, Qt::CaseInsensitive) == 0)
                return _dir.filePath(name);
        }
        return {};
    }

private:
    QDir _dir;
    QStringList _names;
    bool _listed = false;
};

} // namespace

QString calibrationPathFor(const QString& mapPath)
{
    // With a name under three characters, chopping would eat into the folder part. For example,
    // "d/ab" would become "dcal".
    if (QFileInfo(mapPath).fileName().size() < 3)
        return {};
    return mapPath.chopped(3) + QStringLiteral("cal");
}

QString findIgnoringCase(const QString& path)
{
    if (path.isEmpty())
        return {};
    // A fresh Folder per call, so each call lists the folder at most once and only after an exact
    // miss.
    return Folder(QFileInfo(path).dir()).find(path);
}

QString findCalibrationFile(const QString& mapPath)
{
    return findIgnoringCase(calibrationPathFor(mapPath));
}

QStringList worldFileCandidates(const QString& mapPath)
{
    const QString base = basePath(mapPath);
    const QString ext = QFileInfo(mapPath).suffix().toLower();
    QStringList names;
    auto add = [&](const QString& suffix) {
        const QString name = base + u'.' + suffix;
        if (!names.contains(name))
            names << name;
    };
    // A one-letter or empty extension skips to "wld" alone.
    if (ext.size() >= 2) {
        // Example: "karte.JPG" gives ext "jpg", then "jgw", "jpgw", "jpw", "wld". For "tif", "tfw"
        // is added here and again below; add's contains check drops the second.
        add(QString(ext.front()) + ext.back() + u'w');
        add(ext + u'w');
        if (ext == u"jpg" || ext == u"jpeg")
            add(QStringLiteral("jpw"));
        else if (ext == u"tif" || ext == u"tiff")
            add(QStringLiteral("tfw"));
    }
    add(QStringLiteral("wld"));
    return names;
}

QStringList findWorldFiles(const QString& mapPath)
{
    Folder folder(QFileInfo(mapPath).dir());
    QStringList found;
    for (const QString& candidate : worldFileCandidates(mapPath)) {
        const QString path = folder.find(candidate);
        // Keeps each resolved path once, in candidate order.
        if (!path.isEmpty() && !found.contains(path))
            found << path;
    }
    return found;
}

QString worldFilePathForWriting(const QString& mapPath)
{
    const QStringList found = findWorldFiles(mapPath);
    // The last candidate is always "wld", because it is added unconditionally at the end.
    return found.isEmpty() ? worldFileCandidates(mapPath).constLast() : found.constFirst();
}

QString prjPathFor(const QString& mapPath)
{
    return basePath(mapPath) + QStringLiteral(".prj");
}

QString auxXmlPathFor(const QString& mapPath)
{
    return mapPath + QStringLiteral(".aux.xml");
}

QString oziMapPathFor(const QString& mapPath)
{
    return basePath(mapPath) + QStringLiteral(".map");
}

QString kmzPathFor(const QString& mapPath)
{
    return basePath(mapPath) + QStringLiteral(".kmz");
}

QString pathForWriting(const QString& path)
{
    const QString found = findIgnoringCase(path);
    // With no file in any letter case, the given path is returned unchanged.
    return found.isEmpty() ? path : found;
}

} // namespace karte::besidemap
