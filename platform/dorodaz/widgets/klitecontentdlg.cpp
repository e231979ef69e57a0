#include "dorodaz/widgets/klitecontentdlg.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

KLiteContentDlg::KLiteContentDlg(QWidget* parent, int)
    : QDialog(parent), m_title(new QLabel(this)), m_content(new QLabel(this)), m_checkBox(new QCheckBox(this))
{
    setObjectName(QStringLiteral("KLiteContentDlg"));
    auto* layout = new QVBoxLayout(this);
    QFont bold = m_title->font();
    bold.setBold(true);
    m_title->setFont(bold);
    m_content->setWordWrap(true);
    layout->addWidget(m_title);
    layout->addWidget(m_content);
    layout->addWidget(m_checkBox);
    auto* row = new QHBoxLayout;
    row->addStretch();
    for (int type = 0; type < 3; ++type) {
        auto* button = new QPushButton(this);
        button->setObjectName(QStringLiteral("button%1").arg(type));
        m_buttons[type] = button;
        row->addWidget(button);
        connect(button, &QPushButton::clicked, this, [this, type] { done(m_results[type]); });
    }
    qobject_cast<QPushButton*>(m_buttons[MainButton])->setDefault(true);
    m_buttons[LeftButton]->hide();
    m_buttons[MiddleButton]->hide();
    m_checkBox->hide();
    layout->addLayout(row);
}

void KLiteContentDlg::setTitle(const QString& title)
{
    m_title->setText(title);
    setWindowTitle(title);
}

void KLiteContentDlg::setContent(const QString& content) { m_content->setText(content); }

void KLiteContentDlg::setButtonText(int type, const QString& text)
{
    if (QAbstractButton* b = button(type))
        b->setText(text);
}

void KLiteContentDlg::setButtonResult(int type, int result)
{
    if (type >= 0 && type < 3)
        m_results[type] = result;
}

void KLiteContentDlg::setButtonVisible(int type, bool visible)
{
    if (QAbstractButton* b = button(type))
        b->setVisible(visible);
}

void KLiteContentDlg::setCheckBoxVisible(bool visible) { m_checkBox->setVisible(visible); }
void KLiteContentDlg::setCheckBoxText(const QString& text) { m_checkBox->setText(text); }
bool KLiteContentDlg::isChecked() const { return m_checkBox->isChecked(); }

QAbstractButton* KLiteContentDlg::button(int type) const { return type >= 0 && type < 3 ? m_buttons[type] : nullptr; }
