/*
 * Builds a small box with the program icon beside the version text and an OK button below. OK is
 * the default button, so Enter closes the box through accept just as a click does. The labels and
 * layouts belong to the dialog and are deleted with it.
 */
#include "ui/shell/aboutdlg.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "tarno_version.h"
#include "ui/common/buttonrow.h"
#include "ui/common/icons.h"

CAboutDlg::CAboutDlg(QWidget* parent)
    : QDialog(parent)
{
    setWindowTitle(QStringLiteral("About Tarno"));
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);

    auto* icon = new QLabel(this);
    icon->setObjectName(QStringLiteral("icon"));
    icon->setPixmap(DrawProgramIcon(32));
    icon->setAlignment(Qt::AlignTop);
    // The one version, project()'s in CMake.
    auto* text = new QLabel(QStringLiteral("Tarno Version " TARNO_VERSION), this);
    text->setObjectName(QStringLiteral("version"));

    auto* row = new QHBoxLayout;
    row->setSpacing(16);
    row->addWidget(icon);
    row->addWidget(text, 1);
    row->addSpacing(40);

    auto* ok = new QPushButton(QStringLiteral("OK"), this);
    ok->setDefault(true);
    ok->setMinimumWidth(75);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    QHBoxLayout* buttons = ButtonRow(nullptr, {ok});

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 18, 16, 12);
    layout->addLayout(row);
    layout->addSpacing(10);
    layout->addLayout(buttons);
    // The dialog keeps to its size hint and cannot be resized by the user; a longer version text
    // makes it wider.
    layout->setSizeConstraint(QLayout::SetFixedSize);
}
