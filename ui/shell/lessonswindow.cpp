/*
 * Shows a folder of lessons, hands their files to the rest of the program through callbacks, and
 * builds links to the browser edition. The menu command makes the window on first use, gives it
 * its openers and calls Load, which fills m_lessons and the list in the same order. The list's row
 * is therefore the index of the lesson, and Current() turns it into the one the text, buttons and
 * links work on. A change of row leads to ShowLesson, and a change of the site address to
 * UpdateButtons, which decides what can be pressed.
 */
#include "ui/shell/lessonswindow.h"

#include <QAction>
#include <QClipboard>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QSettings>
#include <QSplitter>
#include <QTextBrowser>
#include <QVBoxLayout>

#include "scenario/experiment.h"
#include "scenario/inputfile.h"
#include "ui/common/buttonrow.h"
#include "ui/common/messagebox.h"
#include "ui/experiments/experimentrun.h"
#include "ui/shell/scenariofiles.h"
#include "ui/shell/windowplaces.h"

namespace {

// Renaming this key would make the window forget an address the user has stored.
const char* const kSiteKey = "Lessons/Site Address";
// A lesson's text is a few kilobytes.
constexpr size_t kMaxTextBytes = 1 << 20;

// A static inside a function is built on first use, so the folder can be set or read at any time,
// even while other statics are being built.
QString& FolderOverride()
{
    static QString folder;
    return folder;
}

bool HasIndex(const QString& folder) { return QFileInfo(folder + QStringLiteral("/lessons.json")).isFile(); }

}  // namespace

// Holds for the whole process. Setting an empty folder brings the search back.
void SetLessonsFolder(const QString& folder) { FolderOverride() = folder; }

// A folder that was set is returned without a look for its index, so a wrong one shows up as an
// error in Load instead of being passed over for another. The other places are taken relative to
// the executable, not the working directory, and the first with an index wins.
QString FindLessonsFolder()
{
    if (!FolderOverride().isEmpty()) return FolderOverride();
    const QDir app(QCoreApplication::applicationDirPath());
    // Installed (bin/ and share/tarno/), then the build tree (build/ui/
    // in the source tree) and a build folder beside examples/.
    for (const char* rel : {"../share/tarno/examples/lessons", "../../examples/lessons", "../examples/lessons"}) {
        // With the program in /usr/bin the first candidate cleans up to
        // /usr/share/tarno/examples/lessons.
        const QString folder = QDir::cleanPath(app.filePath(QString::fromLatin1(rel)));
        if (HasIndex(folder)) return folder;
    }
    return QString();
}

QUrl LessonLink(const QString& site, const QString& id, QString* error)
{
    QUrl base(site.trimmed(), QUrl::StrictMode);
    const QString scheme = base.scheme().toLower();
    const bool web = scheme == QLatin1String("http") || scheme == QLatin1String("https");
    // A web address needs a host; a file address normally has none, so it is not asked for one.
    if (!base.isValid() || !(web || scheme == QLatin1String("file")) || (web && base.host().isEmpty())) {
        if (error)
            *error = QStringLiteral("\"%1\" is not the address of a site (http://, https:// or file://)")
                         .arg(site.trimmed());
        return QUrl();
    }
    // The address names the site's folder, or its page.
    QString path = base.path();
    if (!path.endsWith(QLatin1Char('/')) && !path.endsWith(QLatin1String(".html")) &&
        !path.endsWith(QLatin1String(".htm")))
        base.setPath(path + QLatin1Char('/'));
    QUrl link = base.resolved(QUrl(QStringLiteral("index.html")));
    link.setFragment(QStringLiteral("lesson=") + id);
    return link;
}

// The settings are kept as a bare pointer, so they must outlive the window.
CLessonsWindow::CLessonsWindow(QSettings* settings, QWidget* parent)
    : QDialog(parent, Qt::Window),
      m_settings(settings),
      m_openurl([](const QUrl& url) { return QDesktopServices::openUrl(url); })
{
    setWindowTitle(QStringLiteral("Lessons"));
    setObjectName(QStringLiteral("dlg_lessons"));
    setModal(false);

    m_list = new QListWidget(this);
    m_list->setObjectName(QStringLiteral("lessons"));
    m_list->setWordWrap(true);
    m_text = new QTextBrowser(this);
    m_text->setObjectName(QStringLiteral("lessontext"));
    // A click on a link inside a lesson must not load its target in place of the lesson.
    m_text->setOpenLinks(false);
    auto* split = new QSplitter(Qt::Horizontal, this);
    split->addWidget(m_list);
    split->addWidget(m_text);
    split->setStretchFactor(1, 1);
    split->setSizes({240, 560});

    m_link = new QLabel(this);
    m_link->setObjectName(QStringLiteral("lessonlink"));
    m_link->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_link->setWordWrap(true);
    m_site = new QLineEdit(this);
    m_site->setObjectName(QStringLiteral("lessonsite"));
    // Set before textChanged is connected below: UpdateButtons uses the label and buttons, and
    // some of those do not exist yet.
    m_site->setText(m_settings
                        ? m_settings->value(QLatin1String(kSiteKey), QLatin1String(kDefaultLessonSite)).toString()
                        : QString::fromLatin1(kDefaultLessonSite));
    auto* siteRow = new QHBoxLayout;
    siteRow->addWidget(new QLabel(QStringLiteral("Browser edition at:"), this));
    siteRow->addWidget(m_site, 1);

    m_openscenario = new QPushButton(QStringLiteral("Open Scenario"), this);
    m_openscenario->setToolTip(
        QStringLiteral("Replace the data sources with the lesson's scenario, as File > Open does"));
    m_openexperiment = new QPushButton(QStringLiteral("Open in New Experiment"), this);
    m_openexperiment->setToolTip(QStringLiteral("Set up the lesson's experiment in New Experiment, ready to run"));
    m_copy = new QPushButton(QStringLiteral("Copy Link"), this);
    m_copy->setToolTip(QStringLiteral("Copy the link that opens the lesson in the browser edition"));
    m_browser = new QPushButton(QStringLiteral("Open in Browser"), this);
    auto* close = new QPushButton(QStringLiteral("Close"), this);
    QHBoxLayout* buttons = ButtonRow(nullptr, {m_openscenario, m_openexperiment, m_copy, m_browser, close});

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(split, 1);
    layout->addWidget(m_link);
    layout->addLayout(siteRow);
    layout->addLayout(buttons);
    resize(800, 560);

    connect(m_list, &QListWidget::currentRowChanged, this, &CLessonsWindow::ShowLesson);
    connect(m_openscenario, &QPushButton::clicked, this, &CLessonsWindow::OnOpenScenario);
    connect(m_openexperiment, &QPushButton::clicked, this, &CLessonsWindow::OnOpenExperiment);
    connect(m_copy, &QPushButton::clicked, this, &CLessonsWindow::OnCopyLink);
    connect(m_browser, &QPushButton::clicked, this, &CLessonsWindow::OnOpenInBrowser);
    connect(close, &QPushButton::clicked, this, &QDialog::close);
    // The link follows each keystroke, but the address is stored once editing ends, by Enter or by
    // leaving the field.
    connect(m_site, &QLineEdit::textChanged, this, &CLessonsWindow::UpdateButtons);
    connect(m_site, &QLineEdit::editingFinished, this, &CLessonsWindow::SiteEdited);
    UpdateButtons();
}

// The old lessons go first, so a failed load leaves an empty list and not the lessons of another
// folder. May be called again; pointers from Current() do not survive it.
bool CLessonsWindow::Load(const QString& folder)
{
    m_folder = folder;
    m_lessons.clear();
    {
        // Clearing changes the current row, which would otherwise call ShowLesson halfway through
        // the load.
        const QSignalBlocker quiet(m_list);
        m_list->clear();
    }
    std::string error;
    std::optional<std::vector<Lesson>> lessons;
    if (folder.isEmpty())
        error = "No lessons were found beside the program.";
    else
        lessons = ReadLessonIndex((folder + QStringLiteral("/lessons.json")).toStdString(), error);
    if (!lessons) {
        m_text->setPlainText(QString::fromStdString(error));
        UpdateButtons();
        return false;
    }
    m_lessons = std::move(*lessons);
    for (const Lesson& l : m_lessons) {
        auto* item = new QListWidgetItem(QString::fromStdString(l.title), m_list);
        item->setToolTip(QString::fromStdString(l.summary));
    }
    if (!m_lessons.empty()) m_list->setCurrentRow(0);
    // Called outright because an index without lessons sets no row and so sends no signal, yet the
    // buttons must still be brought up to date.
    ShowLesson();
    return true;
}

// An opener left empty makes its button do nothing. The bool an opener returns is not looked at
// here.
void CLessonsWindow::SetOpeners(Opener scenario, Opener experiment)
{
    m_openscenariofile = std::move(scenario);
    m_openexperimentfile = std::move(experiment);
}

void CLessonsWindow::SetUrlOpener(UrlOpener open) { m_openurl = std::move(open); }

// The row is -1 when nothing is chosen. The result points into m_lessons.
const Lesson* CLessonsWindow::Current() const
{
    const int row = m_list->currentRow();
    return row >= 0 && row < static_cast<int>(m_lessons.size()) ? &m_lessons[static_cast<size_t>(row)] : nullptr;
}

QUrl CLessonsWindow::CurrentLink() const
{
    const Lesson* l = Current();
    return l ? LessonLink(m_site->text(), QString::fromStdString(l->id)) : QUrl();
}

QString CLessonsWindow::FilePath(const std::string& name) const
{
    return QDir(m_folder).filePath(QString::fromStdString(name));
}

// An empty result means failure, with the reason in error. A scenario lesson gives its own file
// without opening it; for an experiment the file has to be read to learn which scenario it names.
QString CLessonsWindow::ScenarioOf(const Lesson& lesson, QString& error) const
{
    const QString file = FilePath(lesson.file);
    if (lesson.kind == LessonKind::kScenario) return file;
    std::string why;
    const std::optional<Experiment> x = ReadExperimentFile(file.toStdString(), why);
    if (!x) {
        error = QString::fromStdString(why);
        return QString();
    }
    if (x->scenarioPath.empty()) {
        error = QStringLiteral("The experiment of \"%1\" holds its scenario inline; there is no file to open.")
                    .arg(QString::fromStdString(lesson.title));
        return QString();
    }
    return QFileInfo(QString::fromStdString(x->scenarioPath)).absoluteFilePath();
}

void CLessonsWindow::ShowLesson()
{
    const Lesson* l = Current();
    if (!l) {
        // With no lessons at all the pane may hold the message Load put there, so it is left
        // alone.
        if (!m_lessons.empty()) m_text->clear();
        UpdateButtons();
        return;
    }
    std::string text, error;
    QString markdown = QStringLiteral("## ") + QString::fromStdString(l->title) + QStringLiteral("\n\n");
    // A text that cannot be read, or is over the limit, leaves the reason under the lesson's
    // title.
    if (ReadInputFile(FilePath(l->text).toStdString(), kMaxTextBytes, text, error))
        markdown += QString::fromStdString(FillFigures(text, *l));
    else
        markdown += QString::fromStdString(error);
    m_text->setMarkdown(markdown);
    UpdateButtons();
}

void CLessonsWindow::UpdateButtons()
{
    const Lesson* l = Current();
    QString error;
    const QUrl link = l ? LessonLink(m_site->text(), QString::fromStdString(l->id), &error) : QUrl();
    // Enabled for an experiment too, even one whose scenario turns out to be inline: that is found
    // out on the click, so no file is read here while the user types.
    m_openscenario->setEnabled(l != nullptr);
    m_openexperiment->setEnabled(l && l->kind == LessonKind::kExperiment);
    m_copy->setEnabled(link.isValid());
    m_browser->setEnabled(link.isValid());
    if (!l) {
        m_link->clear();
    } else if (link.isValid()) {
        // Takes back the red that an earlier bad address may have left.
        m_link->setStyleSheet(QString());
        m_link->setText(QStringLiteral("Link: ") + link.toString());
    } else {
        m_link->setStyleSheet(QStringLiteral("color: #b00000"));
        m_link->setText(error);
    }
}

// The id "x" is a filler; whether a link is valid depends on the address. A bad one stays in the
// field, but the stored one is kept.
void CLessonsWindow::SiteEdited()
{
    // Only an address that makes links is kept.
    if (!m_settings || !LessonLink(m_site->text(), QStringLiteral("x")).isValid()) return;
    m_settings->setValue(QLatin1String(kSiteKey), m_site->text().trimmed());
}

void CLessonsWindow::OnOpenScenario()
{
    const Lesson* l = Current();
    if (!l || !m_openscenariofile) return;
    QString error;
    const QString path = ScenarioOf(*l, error);
    if (path.isEmpty()) {
        ShowMessage(this, error, MessageIcon::Exclamation);
        return;
    }
    m_openscenariofile(path);
}

// The kind is tested again because this is a public slot and can be called while the button is
// disabled. The experiment's own file is passed on, not its scenario.
void CLessonsWindow::OnOpenExperiment()
{
    const Lesson* l = Current();
    if (!l || l->kind != LessonKind::kExperiment || !m_openexperimentfile) return;
    m_openexperimentfile(FilePath(l->file));
}

void CLessonsWindow::OnCopyLink()
{
    const QUrl link = CurrentLink();
    if (link.isValid()) QGuiApplication::clipboard()->setText(link.toString());
}

void CLessonsWindow::OnOpenInBrowser()
{
    const QUrl link = CurrentLink();
    if (!link.isValid() || !m_openurl) return;
    if (!m_openurl(link))
        ShowMessage(this, QStringLiteral("No web browser could be started for %1").arg(link.toString()),
                    MessageIcon::Exclamation);
}

QAction* AddLessonsCommand(QMenu* help, QWidget* frame, QSettings* settings, CScenarioFiles* scenarios,
                           CExperimentCommands* experiments)
{
    auto* action = new QAction(QStringLiteral("&Lessons..."), frame);
    action->setObjectName(QStringLiteral("lessonsaction"));
    action->setStatusTip(QStringLiteral("A short course on medium access: lessons to read, run and share"));
    // Null for an empty menu. insertAction then appends, and no separator is added, as there is
    // nothing to part the command from.
    QAction* first = help->actions().value(0);
    help->insertAction(first, action);
    if (first) help->insertSeparator(first);
    // The frame is the context, so the connection ends with it. The lambda copies bare pointers:
    // settings, scenarios and experiments must live as long as the command can be used.
    QObject::connect(action, &QAction::triggered, frame, [=] {
        // The window is a child of the frame and is looked up there, so no member is needed.
        // Closing it merely hides it, and the next call brings it back with its lesson still
        // chosen.
        auto* window = frame->findChild<CLessonsWindow*>(QString(), Qt::FindDirectChildrenOnly);
        if (!window) {
            window = new CLessonsWindow(settings, frame);
            window->SetOpeners([scenarios](const QString& path) { return scenarios->Open(path); },
                               [experiments](const QString& path) { return experiments->OpenInDialog(path); });
            window->Load(FindLessonsFolder());
        }
        ShowInFront(window);
    });
    return action;
}
