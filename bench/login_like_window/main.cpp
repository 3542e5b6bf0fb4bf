// A second yardstick of the start-up benchmark: Qt Widgets showing what the
// login window shows, made as a Qt program would make it: the same size and
// background picture, its 23 button pictures with their texts in the same
// face and sizes, two multi-line edits, two check boxes, labels, a rule and
// five picture buttons.
#include <QtGui/QImage>
#include <QtGui/QPainter>
#include <QtWidgets/QApplication>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QFrame>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QToolButton>
#include <QtWidgets/QWidget>

#include <vector>

namespace {
// Sizes are pixel sizes, not points, so text keeps its height whatever the screen's DPI.
QFont Ming(int px)
{
    QFont f(QStringLiteral("AR PL UMing CN"));
    f.setPixelSize(px);
    return f;
}

// Fills a w by h image with the colour and centres white text on it; an empty text leaves the
// plain fill. The height picks the font: 44 gives 16 pixels, 22 gives 12. The painter's block ends
// before the conversion, so painting is finished when the image is read.
QPixmap Picture(int w, int h, QColor colour, const QString& text)
{
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(colour);
    if (!text.isEmpty()) {
        QPainter p(&image);
        p.setFont(Ming(h >= 40 ? 16 : 12));
        p.setPen(Qt::white);
        p.drawText(image.rect(), Qt::AlignCenter, text);
    }
    return QPixmap::fromImage(image);
}

// Pairs colours with texts by position. Once the texts run out the remaining pictures stay blank,
// so a call without texts gives fills only.
std::vector<QPixmap> Pictures(int w, int h, std::initializer_list<QColor> colours, std::initializer_list<QString> texts = {})
{
    std::vector<QPixmap> list;
    size_t i = 0;
    for (const QColor& c : colours) list.push_back(Picture(w, h, c, i < texts.size() ? texts.begin()[i++] : QString()));
    return list;
}

QToolButton* PictureButton(QWidget* parent, const QPixmap& picture, int x, int y)
{
    // The parent owns the button and deletes it.
    auto* b = new QToolButton(parent);
    b->setAutoRaise(true);
    b->setIcon(picture);
    // Without this the style's default icon size would shrink larger pictures.
    b->setIconSize(picture.size());
    b->setGeometry(x, y, picture.width(), picture.height());
    return b;
}
}  // namespace

int main(int argc, char** argv)
{
    // Must come first: pixmaps and widgets need a live application object. The window, declared
    // later, is destroyed before it.
    QApplication app(argc, argv);
    app.setFont(Ming(12));
    QWidget window;
    window.setWindowTitle(QStringLiteral("login-like"));
    window.setWindowFlag(Qt::FramelessWindowHint);
    window.setFixedSize(730, 410);

    const QColor bar(38, 102, 138), hot(58, 132, 172), down(28, 82, 118);
    const QString login = QStringLiteral("\u767b  \u5f55"), setup = QStringLiteral("\u914d\u7f6e"),
                  offline = QStringLiteral("\u8131\u673a\u6d4f\u89c8");
    auto big = Pictures(166, 44, {QColor(22, 120, 196), QColor(40, 140, 216), QColor(16, 96, 160)}, {login, login, login});
    // Two runs of three, so the second text's pictures start at index 3.
    auto bars = Pictures(60, 22, {bar, hot, down, bar, hot, down}, {setup, setup, setup, offline, offline, offline});
    auto minimise = Pictures(22, 22, {bar, hot, down}, {QStringLiteral("_"), QStringLiteral("_"), QStringLiteral("_")});
    auto close = Pictures(22, 22, {bar, QColor(200, 60, 60), QColor(160, 40, 40)}, {QStringLiteral("X"), QStringLiteral("X"), QStringLiteral("X")});
    auto checks = Pictures(14, 14, {QColor(230, 230, 230), QColor(210, 210, 210), QColor(22, 120, 196), QColor(40, 140, 216)});
    auto edits = Pictures(200, 30, {QColor(245, 245, 245), Qt::white, QColor(245, 245, 245), Qt::white});

    QImage back(730, 410, QImage::Format_RGB32);
    back.fill(Qt::white);
    {
        QPainter p(&back);
        p.fillRect(0, 0, 730, 36, bar);
        p.setFont(Ming(14));
        p.setPen(Qt::white);
        // The y given is the text's baseline, not its top: 11 + 14 puts it at 25, one font size
        // below 11.
        p.drawText(14, 11 + 14, QStringLiteral("\u6f84\u5c9a\u667a\u6790  \u8fde\u63a5\u81f3\u670d\u52a1\u5668"));
        p.setPen(QColor(68, 68, 68));
        p.drawText(440, 110 + 14, QStringLiteral("\u7528\u6237\u540d"));
        p.drawText(440, 160 + 14, QStringLiteral("\u5bc6  \u7801"));
    }
    // Made before the other children, so they stack above it; created later, it would cover them.
    auto* background = new QLabel(&window);
    background->setPixmap(QPixmap::fromImage(back));
    background->setGeometry(0, 0, 730, 410);
    auto* rule = new QFrame(&window);
    // The bar fills rows 0 to 35, so the line sits directly beneath it.
    rule->setGeometry(0, 36, 730, 1);
    QPalette grey = rule->palette();
    grey.setColor(QPalette::Window, QColor(210, 210, 210));
    rule->setPalette(grey);
    // A child widget doesn't paint its palette's Window colour by itself; without this the rule
    // would not show.
    rule->setAutoFillBackground(true);
    auto* status = new QLabel(&window);
    status->setGeometry(20, 384, 500, 12);
    for (int y : {130, 176}) {
        auto* e = new QPlainTextEdit(&window);
        e->setGeometry(440, y, 200, 30);
        e->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        e->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    }
    auto* remember = new QCheckBox(&window);
    remember->setGeometry(440, 222, 14, 14);
    auto* update = new QCheckBox(&window);
    update->setGeometry(560, 222, 14, 14);
    auto* rememberText = new QLabel(QStringLiteral("\u8bb0\u4f4f\u767b\u5f55\u540d\u548c\u5bc6\u7801"), &window);
    // 18 right of its box at 440: 14 for the box and a gap of 4. The second pair keeps the same
    // offset, 560 to 578.
    rememberText->move(458, 222);
    auto* updateText = new QLabel(QStringLiteral("\u66f4\u65b0\u8bc1\u5238\u5e02\u573a\u4ee3\u7801"), &window);
    updateText->move(578, 222);
    PictureButton(&window, big[0], 457, 258);
    // At y 7, a 22-high picture leaves 7 pixels above and below in the 36-high bar.
    PictureButton(&window, bars[3], 560, 7);
    PictureButton(&window, bars[0], 496, 7);
    PictureButton(&window, minimise[0], 676, 7);
    PictureButton(&window, close[0], 700, 7);
    window.show();
    return app.exec();
}
