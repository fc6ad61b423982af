/*
 * Checks that stripping a message soup removes tags by name prefix, and that deleting a context
 * detaches a node its router still holds.
 */
#include "GSRuntimeFixture.h"

#include "containers/TagContainer.h"
#include "router/GSRouter.h"

using namespace gstest;

TEST(GSGameObjectSoup, TagsBeginningWithTwoUnderscoresAreStripped)
{
    TagContainer soup = TagContainer::MakeNew();
    soup.SetInt(TagContainer::MakeTagName("__secret"), 1);
    soup.SetInt(TagContainer::MakeTagName("kept"), 2);
    // A single leading underscore is not enough to be stripped, so of the three tags two remain.
    soup.SetInt(TagContainer::MakeTagName("_one"), 3);
    GSGameObject::StripSoupForMessage(soup);
    EXPECT_EQ(soup.GetTagCount(), 2u);
    EXPECT_FALSE(soup.HasTag(TagContainer::MakeTagName("__secret")));
    EXPECT_EQ(soup.GetInt(TagContainer::MakeTagName("kept"), 0), 2);
    EXPECT_TRUE(soup.HasTag(TagContainer::MakeTagName("_one")));
}

TEST(GSContextTeardown, TheMagicWordAndTheRouterLine)
{
    ScriptLog log;
    auto* context = new GSContext();
    EXPECT_EQ(context->contextMagic, GSContext::kMagicAlive);
    GSGameObject* go = new GSGameObject(); // no class: a bare node
    // This is the one node left on the router, hence the count of 1 in the log line.
    ASSERT_TRUE(context->router->AddNode(go));
    delete context;
    EXPECT_TRUE(ScriptLog::Contains(ScriptLog::Take(), "GSRouter::Done(), 1 outstanding node(s)"));
    EXPECT_EQ(go->router, nullptr); // detached, alive until its owner deletes it
    delete go;
}
