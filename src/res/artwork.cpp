#include "artwork.h"

#include "painted_art.h"

#include <QGuiApplication>
#include <QHash>
#include <QImage>
#include <QPainter>
#include <QPointer>
#include <QSvgRenderer>

#include <functional>
#include <optional>

// The compiled-in SVG files live in this static library; a program linking
// it only sees them once they are registered, and the linker would drop an
// unreferenced resource object otherwise.
static void registerArtworkResources()
{
    static const bool registered = [] {
        Q_INIT_RESOURCE(resources);
        return true;
    }();
    Q_UNUSED(registered);
}

namespace Artwork {
namespace {

struct Recipe
{
    QSize size;
    std::function<QImage()> draw;
};

QImage renderSvg(const QString &file, QSize size)
{
    registerArtworkResources();
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QSvgRenderer renderer(QStringLiteral(":/artwork/") + file);
    if (renderer.isValid()) {
        QPainter painter(&image);
        renderer.render(&painter, QRectF(QPointF(0, 0), size));
    }
    return image;
}

// "Not there" and "not active" pictures are the active picture washed out to
// a light grey, so every pair stays recognisably the same thing.
QImage greyed(const QImage &source)
{
    QImage image = source.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < image.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            const int grey = qGray(line[x]);
            const int washed = grey + (255 - grey) * 45 / 100;
            line[x] = qRgba(washed, washed, washed, qAlpha(line[x]));
        }
    }
    return image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

// A fault is the picture itself with the fault lamp pinned to its corner.
QImage withFaultBadge(QImage image)
{
    constexpr int kBadge = 24;
    const QImage badge = renderSvg(QStringLiteral("lamp_fault.svg"), QSize(kBadge, kBadge));
    QPainter painter(&image);
    painter.drawImage(image.width() - kBadge, 0, badge);
    return image;
}

Recipe svg(const char *file, QSize size)
{
    const QString name = QString::fromLatin1(file);
    return {size, [name, size] { return renderSvg(name, size); }};
}

Recipe greyedSvg(const char *file, QSize size)
{
    const QString name = QString::fromLatin1(file);
    return {size, [name, size] { return greyed(renderSvg(name, size)); }};
}

// Sizes of the pictures of the power-flow view, chosen for the lines of the
// 1000 x 598 px main window: the panel, MPPT, inverter and load row is
// centred on the top line row (y 190 px); MPPT and inverter are 112 px high
// so that, centred there, they reach down to 250 px where the drop lines
// start; the inverter is wide enough for the three drops at 430, 517 and
// 562 px; the load fits between the output line's end (704 px) and the white
// panel's edge (780 px); battery and grid hang under the lines ending at
// 416 and 408 px.
const QSize kPvSize(112, 80);
const QSize kMpptSize(88, 112);
const QSize kInverterSize(204, 112);
const QSize kLampSize(40, 40);
const QSize kGridSize(80, 96);
const QSize kLoadSize(72, 80);
const QSize kBatterySize(158, 93);
const QSize kJunctionSize(PaintedArt::kLineWidth, PaintedArt::kLineWidth);
const QSize kHorizontalLine(PaintedArt::kLineLength, PaintedArt::kLineWidth);
const QSize kVerticalLine(PaintedArt::kLineWidth, PaintedArt::kLineLength);

std::optional<Recipe> flowRecipe(int id)
{
    using PaintedArt::Flow;
    namespace C = PaintedArt::Colour;
    struct Series
    {
        int first;
        Flow flow;
        QColor colour;
        QSize size;
    };
    const Series series[] = {
        {FlowRightFirst, Flow::Right, C::solar, kHorizontalLine},
        {FlowLeftFirst, Flow::Left, C::mains, kHorizontalLine},
        {FlowDownFirst, Flow::Down, C::solar, kVerticalLine},
        {FlowUpFirst, Flow::Up, C::solar, kVerticalLine},
    };
    for (const Series &s : series) {
        const int frame = id - s.first;
        if (frame >= 0 && frame < kFlowFrames) {
            const Flow flow = s.flow;
            const QColor colour = s.colour;
            return Recipe{s.size, [flow, colour, frame] {
                              return PaintedArt::flowLine(flow, colour, frame);
                          }};
        }
    }
    return std::nullopt;
}

std::optional<Recipe> recipe(int id)
{
    if (auto flow = flowRecipe(id))
        return flow;
    if (id >= BatteryFirst && id <= BatteryLast) {
        const int level = id - BatteryFirst;
        return Recipe{kBatterySize, [level] { return PaintedArt::battery(level); }};
    }
    if ((id >= JunctionFirst && id <= JunctionFirst + 3) || id == JunctionSpare || id == JunctionLast)
        return Recipe{kJunctionSize, [] { return PaintedArt::junction(); }};

    switch (id) {
    case IdleHorizontal:
        return Recipe{kHorizontalLine, [] { return PaintedArt::idleLine(Qt::Horizontal); }};
    case IdleVertical:
        return Recipe{kVerticalLine, [] { return PaintedArt::idleLine(Qt::Vertical); }};
    case PvAvailable:
        return svg("pv_sun.svg", kPvSize);
    case PvUnavailable:
        return greyedSvg("pv_panel.svg", kPvSize);
    case PvNeutral:
        return svg("pv_panel.svg", kPvSize);
    case MainsPresent:
        return svg("grid.svg", kGridSize);
    case MainsAbsent:
        return greyedSvg("grid.svg", kGridSize);
    case OutputActive:
        return svg("load.svg", kLoadSize);
    case OutputInactive:
        return greyedSvg("load.svg", kLoadSize);
    case MpptNormal:
        return svg("mppt.svg", kMpptSize);
    case MpptAbnormal:
        return Recipe{kMpptSize, [] {
                          return withFaultBadge(renderSvg(QStringLiteral("mppt.svg"), kMpptSize));
                      }};
    case InverterModule:
        return svg("inverter.svg", kInverterSize);
    case InverterNeutral:
        return greyedSvg("inverter.svg", kInverterSize);
    case InverterFaultFree:
        return svg("lamp_ok.svg", kLampSize);
    case InverterFault:
        return svg("lamp_fault.svg", kLampSize);
    case Banner:
        return svg("banner.svg", QSize(480, 56));
    case Logo:
        return svg("logo.svg", QSize(160, 56));
    default:
        return std::nullopt;
    }
}

const char *iconFile(int id)
{
    switch (id) {
    case AppIcon: return "app.svg";
    case CancelIcon: return "icon_cancel.svg";
    case OkIcon: return "icon_ok.svg";
    case SoundOnIcon: return "icon_sound.svg";
    case InfoIcon: return "icon_info.svg";
    case PortIcon: return "icon_port.svg";
    case DeviceListIcon: return "icon_devices.svg";
    case SettingsIcon: return "icon_settings.svg";
    case RunIcon: return "icon_run.svg";
    case ShutdownIcon: return "icon_shutdown.svg";
    case FaultResetIcon: return "icon_reset.svg";
    case ChartIcon: return "icon_chart.svg";
    case MoreIcon: return "icon_more.svg";
    case MutedIcon: return "icon_muted.svg";
    default: return nullptr;
    }
}

// Every id either range holds lies in here.
constexpr int kLowestId = 100;
constexpr int kHighestId = 300;

// Made pixmaps and icons live as long as the application object: pixmaps
// must not outlive it, which a plain static container would.
class Cache : public QObject
{
public:
    using QObject::QObject;
    QHash<int, QPixmap> bitmaps;
    QHash<int, QIcon> icons;

    static Cache &instance()
    {
        static QPointer<Cache> cache;
        if (!cache)
            cache = new Cache(QCoreApplication::instance());
        return *cache;
    }
};

// Pixmaps and icons exist only within a GUI application; without one they
// are not made rather than aborting the program.
bool canMakePixmaps()
{
    return qobject_cast<QGuiApplication *>(QCoreApplication::instance()) != nullptr;
}

} // namespace

QPixmap bitmap(int resourceId)
{
    if (!canMakePixmaps())
        return {};
    QHash<int, QPixmap> &cache = Cache::instance().bitmaps;
    if (const auto it = cache.constFind(resourceId); it != cache.constEnd())
        return *it;
    const auto r = recipe(resourceId);
    if (!r)
        return {};
    QPixmap pixmap = QPixmap::fromImage(r->draw());
    cache.insert(resourceId, pixmap);
    return pixmap;
}

QSize bitmapSize(int resourceId)
{
    const auto r = recipe(resourceId);
    return r ? r->size : QSize();
}

bool hasBitmap(int resourceId)
{
    return recipe(resourceId).has_value();
}

QIcon icon(int resourceId)
{
    if (!canMakePixmaps())
        return {};
    QHash<int, QIcon> &cache = Cache::instance().icons;
    if (const auto it = cache.constFind(resourceId); it != cache.constEnd())
        return *it;
    const char *file = iconFile(resourceId);
    if (!file)
        return {};
    QIcon result;
    QList<int> sizes{16, 20, 24, 32, 48};
    if (resourceId == AppIcon)
        sizes << 64 << 128 << 256;
    for (int side : sizes) {
        // The program's icon is drawn twice: on a 32 px grid for the small
        // sizes, and with a panel under the sun from 48 px up, where the
        // desktop's menus and docks show it.
        const char *drawing = resourceId == AppIcon && side >= 48 ? "app_large.svg" : file;
        result.addPixmap(QPixmap::fromImage(renderSvg(QString::fromLatin1(drawing), QSize(side, side))));
    }
    cache.insert(resourceId, result);
    return result;
}

bool hasIcon(int resourceId)
{
    return iconFile(resourceId) != nullptr;
}

QList<int> bitmapIds()
{
    QList<int> ids;
    for (int id = kLowestId; id <= kHighestId; ++id) {
        if (hasBitmap(id))
            ids << id;
    }
    return ids;
}

QList<int> iconIds()
{
    QList<int> ids;
    for (int id = kLowestId; id <= kHighestId; ++id) {
        if (hasIcon(id))
            ids << id;
    }
    return ids;
}

} // namespace Artwork
