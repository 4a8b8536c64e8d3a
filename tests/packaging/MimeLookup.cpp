// Prints what QMimeDatabase makes of files, as a file manager asks it, for
// mime_test.sh: for each FILE the type by name and content (what a double-click opens),
// by name only and by content only; for each "type:NAME" the type's parents and comment.
// A program of its own because Qt reads XDG_DATA_DIRS once, when the database is first
// used.
#include <QCoreApplication>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QTextStream>

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    const QMimeDatabase database;
    QTextStream out(stdout);
    for (const QString& argument : QCoreApplication::arguments().mid(1)) {
        if (argument.startsWith(QLatin1String("type:"))) {
            const QMimeType type = database.mimeTypeForName(argument.mid(5));
            out << type.name() << '\t' << type.parentMimeTypes().join(QLatin1Char(',')) << '\t' << type.comment() << '\n';
            continue;
        }
        out << QFileInfo(argument).fileName() << '\t' << database.mimeTypeForFile(argument).name() << '\t'
            << database.mimeTypeForFile(argument, QMimeDatabase::MatchExtension).name() << '\t'
            << database.mimeTypeForFile(argument, QMimeDatabase::MatchContent).name() << '\n';
    }
    return 0;
}
