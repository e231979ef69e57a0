#pragma once
// A page with the host's skin (drawing "light") and file filter in place.

#include "scriptpage.h"

#include "dorodaz/skin/kfilefilter.h"
#include "dorodaz/skin/kskin.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

class SkinTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        skin = new KSkin(QCoreApplication::instance());
        ASSERT_TRUE(skin->applySkin("light", false));
        KFileFilter::setInstance(&filter);
    }
    void TearDown() override
    {
        KFileFilter::setInstance(nullptr);
        delete skin;
    }

    ScriptPage page;
    KSkin* skin = nullptr;
    KFileFilter filter;
};
