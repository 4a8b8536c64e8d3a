#pragma once

#include <functional>
#include <vector>

#include <QString>
#include <QStringList>

#include "app/UserPrompts.h"

// Test-only: answers the dialog's questions as the test says and keeps its messages.
class ScriptedPrompts final : public UserPrompts {
public:
    struct ExportQuestion {
        QString folder;
        QString fileName;
    };

    QString AskDicomDirToOpen(QWidget*) override
    {
        ++openQuestions;
        return openAnswer;
    }
    QString AskFolderToOpen(QWidget*) override
    {
        ++folderQuestions;
        return folderAnswer;
    }
    QString AskExportPath(QWidget*, const QString& folder, const QString& fileName) override
    {
        exportQuestions.push_back({folder, fileName});
        return exportAnswer;
    }
    QString AskPicturePath(QWidget*, const QString& suggestedPath) override
    {
        pictureQuestions.append(suggestedPath);
        return pictureAnswer;
    }
    void ShowError(QWidget*, const QString& text, const QString& detail = {}) override
    {
        errors.append(text);
        details.append(detail);
        if (whileErrorShows)
            whileErrorShows();
    }

    QString openAnswer;
    QString folderAnswer;
    QString exportAnswer;
    QString pictureAnswer;
    // Runs while a message box would be up, to look at the dialog at that moment.
    std::function<void()> whileErrorShows;

    int openQuestions = 0;
    int folderQuestions = 0;
    std::vector<ExportQuestion> exportQuestions;
    QStringList pictureQuestions;
    QStringList errors;
    QStringList details;
};
