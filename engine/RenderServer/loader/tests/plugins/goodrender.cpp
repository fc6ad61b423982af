// A renderer plug-in of the expected build: version 2, "FinalBuild", and a
// support score.
extern "C" {
__attribute__((visibility("default"))) int RenderGetCompileVersion()
{
    return 2;
}
__attribute__((visibility("default"))) const char* RenderGetCompileType()
{
    return "FinalBuild";
}
__attribute__((visibility("default"))) float RenderCheckSupport(void*)
{
    return 0.75f;
}
}
