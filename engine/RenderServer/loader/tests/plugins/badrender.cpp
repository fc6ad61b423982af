// A library of another build: the exports are there, the version is not 2.
extern "C" {
__attribute__((visibility("default"))) int RenderGetCompileVersion()
{
    return 1;
}
__attribute__((visibility("default"))) const char* RenderGetCompileType()
{
    return "FinalBuild";
}
__attribute__((visibility("default"))) float RenderCheckSupport(void*)
{
    return 1.0f;
}
}
