// Renders a font once into the glyph table the pictures library draws its
// text with, so that every front end, Qt or not, writes the same pixels.
//
//   tarno-makefont FAMILY POINTS NAME OUTPUT.cpp
//
// It takes the pen positions from Qt's own text layout (every pair of
// characters, so kerning included) and each glyph's coverage at every
// subpixel position from Qt's own rasterizer, then checks that the library
// composes many texts exactly as QPainter::drawText draws them, and writes
// the table only if it does.
#include <QGlyphRun>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QRawFont>
#include <QTextLayout>
#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "pictures/canvas.h"
#include "pictures/font.h"

using pictures::Font;

namespace {

constexpr int kSubpixels = 4;

struct Table {
    QString family;
    int points = 0;
    int pixelSize = 0;
    int ascent = 0;
    int height = 0;
    std::vector<int16_t> advances;
    std::vector<pictures::KerningPair> kerning;
    std::vector<pictures::GlyphImage> glyphs;
    std::vector<uint8_t> coverage;

    Font AsFont() const
    {
        return Font{nullptr,         points,         pixelSize,           ascent,        height,         kSubpixels,
                    advances.data(), kerning.data(), int(kerning.size()), glyphs.data(), coverage.data()};
    }
};

QString Char(int c) { return QString(QChar(c)); }

// Pen positions of text's glyphs, in 1/64 pixel.
std::vector<int> Positions(const QFont& font, QPaintDevice* device, const QString& text)
{
    QTextLayout layout(text, font, device);
    layout.beginLayout();
    layout.createLine();
    layout.endLayout();
    std::vector<int> out;
    for (const QGlyphRun& run : layout.glyphRuns())
        for (const QPointF& p : run.positions()) out.push_back(qRound(p.x() * 64));
    return out;
}

bool Measure(const QFont& font, QPaintDevice* device, Table& t)
{
    for (int a = Font::kFirst; a <= Font::kLast; ++a) {
        std::map<int, int> seen;
        std::vector<int> step(Font::kCount);
        for (int b = Font::kFirst; b <= Font::kLast; ++b) {
            const std::vector<int> pos = Positions(font, device, Char(a) + Char(b));
            if (pos.size() != 2 || pos[0] != 0) {
                std::fprintf(stderr, "makefont: '%c%c' is not laid out as two glyphs\n", a, b);
                return false;
            }
            step[b - Font::kFirst] = pos[1];
            ++seen[pos[1]];
        }
        // The advance is what most successors see; the rest is kerning.
        int advance = 0, most = 0;
        for (const auto& [value, count] : seen)
            if (count > most) advance = value, most = count;
        t.advances.push_back(int16_t(advance));
        for (int b = Font::kFirst; b <= Font::kLast; ++b)
            if (step[b - Font::kFirst] != advance)
                t.kerning.push_back({char(a), char(b), int16_t(step[b - Font::kFirst] - advance)});
    }
    return true;
}

bool Render(const QFont& font, Table& t)
{
    const QRawFont raw = QRawFont::fromFont(font);
    t.pixelSize = qRound(raw.pixelSize());
    constexpr int kSide = 64, kPen = 16;
    for (int c = Font::kFirst; c <= Font::kLast; ++c) {
        const QList<quint32> index = raw.glyphIndexesForString(Char(c));
        if (index.size() != 1) {
            std::fprintf(stderr, "makefont: '%c' is not one glyph\n", c);
            return false;
        }
        for (int sub = 0; sub < kSubpixels; ++sub) {
            QImage image(kSide, kSide, QImage::Format_ARGB32_Premultiplied);
            image.fill(Qt::transparent);
            {
                QPainter p(&image);
                p.setPen(QColor(255, 0, 0));
                QGlyphRun run;
                run.setRawFont(raw);
                run.setGlyphIndexes(index);
                run.setPositions({QPointF(kPen + double(sub) / kSubpixels, kPen * 2)});
                p.drawGlyphRun(QPointF(0, 0), run);
            }
            int left = kSide, top = kSide, right = -1, bottom = -1;
            for (int y = 0; y < kSide; ++y)
                for (int x = 0; x < kSide; ++x)
                    if (qAlpha(image.pixel(x, y))) {
                        left = std::min(left, x), right = std::max(right, x);
                        top = std::min(top, y), bottom = std::max(bottom, y);
                    }
            pictures::GlyphImage g{0, 0, 0, 0, uint32_t(t.coverage.size())};
            if (right >= 0) {
                g = {int8_t(left - kPen), int8_t(top - kPen * 2), uint8_t(right - left + 1), uint8_t(bottom - top + 1),
                     uint32_t(t.coverage.size())};
                for (int y = top; y <= bottom; ++y)
                    for (int x = left; x <= right; ++x) t.coverage.push_back(uint8_t(qAlpha(image.pixel(x, y))));
            }
            t.glyphs.push_back(g);
        }
    }
    return true;
}

QStringList Samples()
{
    QStringList texts = {"Current time : 1234567",
                         "Packets Attempted : 12",
                         "Packets Sent : 7",
                         "Max packets possible: 30",
                         "BW Allocated : 1344  Av.Thoroughput(kbps): 672.51",
                         "Percentage: 33.33",
                         "Automation Progress: 3/35",
                         "Trial Duration: 1500000",
                         "-1.234e+05 inf nan",
                         "AVAWAT To Yo LT P. F, r."};
    for (int n = 0; n <= 2100; n += n < 200 ? 1 : 37) texts << QString::number(n);
    QString all;
    for (int c = Font::kFirst; c <= Font::kLast; ++c) all += QChar(c);
    for (int i = 0; i < all.size(); i += 9) texts << all.mid(i, 12);
    uint32_t seed = 12345;
    for (int i = 0; i < 400; ++i) {
        QString s;
        seed = seed * 1103515245u + 12345u;
        const int length = 1 + int((seed >> 16) % 24);
        for (int k = 0; k < length; ++k) {
            seed = seed * 1103515245u + 12345u;
            s += QChar(Font::kFirst + int((seed >> 16) % Font::kCount));
        }
        texts << s;
    }
    return texts;
}

// The library's text against QPainter::drawText, on the displays' grounds.
int Check(const QFont& font, const Table& t)
{
    const Font f = t.AsFont();
    int wrong = 0;
    for (const pictures::Pixel ground : {pictures::Rgb(0, 0, 0), pictures::Rgb(20, 57, 5), pictures::Rgb(152, 245, 115),
                                         pictures::Rgb(255, 255, 128)}) {
        for (const QString& text : Samples()) {
            for (const int x : {0, 3}) {
                pictures::Canvas canvas;
                canvas.Make(400, 24);
                canvas.Box(0, 0, 400, 24, ground);
                QImage expected(reinterpret_cast<const uchar*>(canvas.Pixels()), 400, 24, 400 * 4,
                                QImage::Format_RGB32);
                expected = expected.copy();
                {
                    QPainter p(&expected);
                    p.setFont(font);
                    p.setPen(QColor(255, 0, 0));
                    p.drawText(QPoint(x, 5 + t.ascent), text);
                }
                canvas.Lay(pictures::TextOf(f, text.toStdString(), pictures::Rgb(255, 0, 0)), x, 5);
                const QImage drawn(reinterpret_cast<const uchar*>(canvas.Pixels()), 400, 24, 400 * 4,
                                   QImage::Format_RGB32);
                if (drawn != expected && ++wrong <= 10)
                    std::fprintf(stderr, "makefont: \"%s\" at x %d differs from Qt's drawing\n", qPrintable(text), x);
            }
        }
    }
    return wrong;
}

std::string Source(const Table& t, const std::string& name)
{
    std::ostringstream o;
    o << "// Generated by pictures/tools/makefont.cpp from \"" << t.family.toStdString() << "\" " << t.points << " pt ("
      << t.pixelSize << " px); regenerate, do not edit.\n"
      << "#include \"pictures/font.h\"\n\nnamespace pictures {\n\nnamespace {\n\n";
    o << "const int16_t kAdvances[] = {";
    for (size_t i = 0; i < t.advances.size(); ++i) o << (i % 16 ? " " : "\n    ") << t.advances[i] << ",";
    o << "\n};\n\nconst KerningPair kKerning[] = {";
    const auto quoted = [](char c) {
        std::string s = "'";
        if (c == '\'' || c == '\\') s += '\\';
        return s + c + "'";
    };
    for (size_t i = 0; i < t.kerning.size(); ++i) {
        const auto& k = t.kerning[i];
        o << (i % 6 ? " " : "\n    ") << "{" << quoted(k.first) << ", " << quoted(k.second) << ", " << k.adjust << "},";
    }
    o << "\n};\n\n// Per character, " << kSubpixels << " subpixel positions: left, top, width, height, offset.\n"
      << "const GlyphImage kGlyphs[] = {";
    for (size_t i = 0; i < t.glyphs.size(); ++i) {
        const auto& g = t.glyphs[i];
        if (i % kSubpixels == 0) o << "\n    // '" << char(Font::kFirst + i / kSubpixels) << "'\n   ";
        o << " {" << int(g.left) << ", " << int(g.top) << ", " << int(g.width) << ", " << int(g.height) << ", "
          << g.offset << "},";
    }
    o << "\n};\n\nconst uint8_t kCoverage[] = {";
    for (size_t i = 0; i < t.coverage.size(); ++i) o << (i % 20 ? " " : "\n    ") << int(t.coverage[i]) << ",";
    o << "\n};\n\n}  // namespace\n\n"
      << "const Font& " << name << "()\n{\n"
      << "    static const Font font{\"" << t.family.toStdString() << "\", " << t.points << ", " << t.pixelSize << ", "
      << t.ascent << ", " << t.height << ", " << kSubpixels << ", kAdvances, kKerning,\n"
      << "                           int(sizeof kKerning / sizeof kKerning[0]), kGlyphs, kCoverage};\n"
      << "    return font;\n}\n\n}  // namespace pictures\n";
    return o.str();
}

}  // namespace

int main(int argc, char** argv)
{
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    if (argc != 5) {
        std::fprintf(stderr, "usage: tarno-makefont FAMILY POINTS NAME OUTPUT.cpp\n");
        return 2;
    }
    Table t;
    t.family = QString::fromLocal8Bit(argv[1]);
    t.points = std::atoi(argv[2]);
    if (t.points <= 0) {
        std::fprintf(stderr, "makefont: the size must be a positive number of points, not '%s'\n", argv[2]);
        return 2;
    }
    const QFont font(t.family, t.points);
    // The metrics of the displays' canvases, not of a screen.
    QImage device(1, 1, QImage::Format_ARGB32_Premultiplied);
    const QFontMetrics metrics(font, &device);
    t.ascent = metrics.ascent();
    t.height = metrics.height();
    if (!Measure(font, &device, t) || !Render(font, t)) return 1;
    if (const int wrong = Check(font, t)) {
        std::fprintf(stderr, "makefont: %d texts differ from Qt's drawing; the table is not written\n", wrong);
        return 1;
    }
    std::ofstream out(argv[4], std::ios::binary);
    out << Source(t, argv[3]);
    if (!out.flush()) {
        std::fprintf(stderr, "makefont: cannot write %s\n", argv[4]);
        return 1;
    }
    std::printf("%s: %s %d pt, %d px, %zu kerning pairs, %zu coverage bytes\n", argv[4], argv[1], t.points, t.pixelSize,
                t.kerning.size(), t.coverage.size());
    return 0;
}
