#pragma once
#include <QDialog>
#include <QString>
#include <QUrl>
#include <functional>
#include <vector>

#include "scenario/lessons.h"

class CExperimentCommands;
class CScenarioFiles;
class QAction;
class QLabel;
class QLineEdit;
class QListWidget;
class QMenu;
class QPushButton;
class QSettings;
class QTextBrowser;

// The folder of the lessons: examples/lessons beside the program as installed
// (share/tarno/examples/lessons) or in the source tree above the build;
// empty when none holds a lessons.json. A folder set here comes first (tests).
QString FindLessonsFolder();
void SetLessonsFolder(const QString& folder);

// Where the browser edition is served unless the user says otherwise.
inline const char* const kDefaultLessonSite = "http://127.0.0.1:8080/";

// The link that opens a lesson in the browser edition: index.html#lesson=ID
// relative to the site's address (a folder, so "https://host/tarno" is read
// as "https://host/tarno/"). Invalid, with error set, for an address that is
// not an http, https or file URL.
QUrl LessonLink(const QString& site, const QString& id, QString* error = nullptr);

// Help > Lessons: the lessons listed, one lesson's text with the figures of
// its run, and buttons that open its scenario (as File > Open does) or its
// experiment (in New Experiment), and copy or open its link in the browser
// edition. Not modal: it stays open beside the windows it opens things in.
class CLessonsWindow : public QDialog {
    Q_OBJECT
public:
    using Opener = std::function<bool(const QString& path)>;
    using UrlOpener = std::function<bool(const QUrl& url)>;

    // settings (may be null) keep the site's address.
    CLessonsWindow(QSettings* settings, QWidget* parent = nullptr);

    // Reads the index of a folder; a problem is shown in place of a text.
    bool Load(const QString& folder);
    void SetOpeners(Opener scenario, Opener experiment);
    // The browser by default.
    void SetUrlOpener(UrlOpener open);

    const std::vector<Lesson>& Lessons() const { return m_lessons; }
    const Lesson* Current() const;
    // The current lesson's link; invalid when none is chosen or the address is bad.
    QUrl CurrentLink() const;
    // The scenario file a lesson opens: its own file, or its experiment's scenario.
    QString ScenarioOf(const Lesson& lesson, QString& error) const;

    QListWidget* List() const { return m_list; }
    QTextBrowser* Text() const { return m_text; }
    QLineEdit* SiteEdit() const { return m_site; }
    QLabel* LinkLabel() const { return m_link; }
    QPushButton* ScenarioButton() const { return m_openscenario; }
    QPushButton* ExperimentButton() const { return m_openexperiment; }
    QPushButton* CopyButton() const { return m_copy; }
    QPushButton* BrowserButton() const { return m_browser; }

public slots:
    void OnOpenScenario();
    void OnOpenExperiment();
    void OnCopyLink();
    void OnOpenInBrowser();

private:
    void ShowLesson();
    void SiteEdited();
    void UpdateButtons();
    QString FilePath(const std::string& name) const;

    QSettings* m_settings;
    QString m_folder;
    std::vector<Lesson> m_lessons;
    Opener m_openscenariofile;
    Opener m_openexperimentfile;
    UrlOpener m_openurl;

    QListWidget* m_list = nullptr;
    QTextBrowser* m_text = nullptr;
    QLineEdit* m_site = nullptr;
    QLabel* m_link = nullptr;
    QPushButton* m_openscenario = nullptr;
    QPushButton* m_openexperiment = nullptr;
    QPushButton* m_copy = nullptr;
    QPushButton* m_browser = nullptr;
};

// Puts "Lessons..." at the top of the Help menu; the window is made the first
// time it is asked for, on the lessons of FindLessonsFolder().
QAction* AddLessonsCommand(QMenu* help, QWidget* frame, QSettings* settings, CScenarioFiles* scenarios,
                           CExperimentCommands* experiments);
