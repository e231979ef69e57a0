#pragma once
// The host's confirmation dialog: a title, a text, up to three buttons and a check box. A button
// closes the dialog with the result value given to it.

#include <QDialog>

class QAbstractButton;
class QCheckBox;
class QLabel;

class KLiteContentDlg : public QDialog
{
    Q_OBJECT
public:
    enum ButtonType { LeftButton = 0, MiddleButton = 1, MainButton = 2 };

    KLiteContentDlg(QWidget* parent, int iconType);

    void setTitle(const QString& title);
    void setContent(const QString& content);
    void setButtonText(int type, const QString& text);
    void setButtonResult(int type, int result);
    void setButtonVisible(int type, bool visible);
    void setCheckBoxVisible(bool visible);
    void setCheckBoxText(const QString& text);
    // Whether the title bar takes part in dragging the window.
    void setTitleHitTest(bool enabled) { m_titleHitTest = enabled; }
    bool titleHitTest() const { return m_titleHitTest; }
    bool isChecked() const;
    QAbstractButton* button(int type) const;

private:
    QLabel* m_title;
    QLabel* m_content;
    QCheckBox* m_checkBox;
    QAbstractButton* m_buttons[3];
    int m_results[3] = {0, 0, 1};
    bool m_titleHitTest = true;
};
