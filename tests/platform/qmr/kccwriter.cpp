// Writes to the key-value store of the profile given as its argument until it is killed:
// round r gives every key the value r, and a line "r" says when a round is committed.

#include "dorodaz/profile.h"
#include "qmr/kcc.h"

#include <QCoreApplication>

#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc != 3 || !dorodaz::KProfile::open(QString::fromLocal8Bit(argv[1])))
        return 2;
    const int keys = atoi(argv[2]);
    for (int round = 1;; ++round) {
        for (int i = 0; i < keys; ++i)
            qmr::kcc::setValue(QStringLiteral("k%1").arg(i), QVariantList{round, QString(200, QLatin1Char('x'))});
        std::printf("%d\n", round);
        std::fflush(stdout);
    }
}
