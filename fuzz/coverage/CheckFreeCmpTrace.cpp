// A compiler plug-in for the fuzz build: the fuzzer's comparison tracing of the
// program's own integer comparisons and switches, leaving out the comparisons
// the sanitizers add (alignment, overflow, bounds and dynamic-type checks, each
// marked "nosanitize" by the compiler). Traced, those were most of the calls in
// tight loops (a third to a half of some fuzz programs' time) and told the
// fuzzer nothing about the input: a check's operands are addresses and hashes.
//
// It takes the place of the compiler's own "trace-cmp" (the build turns that
// off when it loads the plug-in) and calls the same hooks the same way: the
// constant operand first, switch cases sorted after their count and width, no
// comparison that only decides a loop's back edge. Edge counters and the PC
// table stay the compiler's. It runs at the optimiser's end, as the compiler's
// coverage pass does; the address sanitizer instruments after both.

#include "llvm/ADT/STLExtras.h"
#include "llvm/IR/Constants.h"
#include "llvm/IR/Dominators.h"
#include "llvm/IR/IRBuilder.h"
#include "llvm/IR/Instructions.h"
#include "llvm/IR/Module.h"
#include "llvm/IR/PassManager.h"
#include "llvm/Passes/PassBuilder.h"
#include "llvm/Passes/PassPlugin.h"

#include <vector>

using namespace llvm;

namespace {

bool IsBackEdge(BasicBlock* from, BasicBlock* to, const DominatorTree& tree)
{
    if (tree.dominates(to, from))
        return true;
    if (BasicBlock* next = to->getUniqueSuccessor())
        return tree.dominates(next, from);
    return false;
}

// A comparison whose one use is a loop's back-edge branch says nothing new.
bool IsInteresting(ICmpInst& cmp, const DominatorTree& tree)
{
    if (cmp.hasOneUse())
        if (auto* branch = dyn_cast<BranchInst>(cmp.user_back()))
            for (BasicBlock* next : branch->successors())
                if (IsBackEdge(branch->getParent(), next, tree))
                    return false;
    return true;
}

// A sanitizer's check: marked, or (the optimiser having rewritten it without
// the mark) used by marked instructions only.
bool IsCheck(const Instruction& inst, unsigned mark)
{
    if (inst.getMetadata(mark) != nullptr)
        return true;
    if (inst.use_empty())
        return false;
    for (const User* user : inst.users()) {
        const auto* used = dyn_cast<Instruction>(user);
        if (used == nullptr || used->getMetadata(mark) == nullptr)
            return false;
    }
    return true;
}

bool Skipped(const Function& f)
{
    if (f.empty() || f.getLinkage() == GlobalValue::AvailableExternallyLinkage)
        return true;
    const StringRef name = f.getName();
    if (name.contains(".module_ctor") || name.startswith("__sanitizer_"))
        return true;
    if (isa<UnreachableInst>(f.getEntryBlock().getTerminator()))
        return true;
    return f.hasFnAttribute(Attribute::NoSanitizeCoverage) ||
           f.hasFnAttribute(Attribute::DisableSanitizerInstrumentation);
}

struct CheckFreeCmpTrace : PassInfoMixin<CheckFreeCmpTrace>
{
    PreservedAnalyses run(Module& module, ModuleAnalysisManager& analyses)
    {
        LLVMContext& context = module.getContext();
        const DataLayout& layout = module.getDataLayout();
        Type* voidType = Type::getVoidTy(context);
        IntegerType* int64 = Type::getInt64Ty(context);
        FunctionCallee traceCmp[4], traceConstCmp[4];
        for (int i = 0; i < 4; ++i) {
            IntegerType* type = Type::getIntNTy(context, 8u << i);
            const std::string bits = std::to_string(1 << i);
            traceCmp[i] = module.getOrInsertFunction("__sanitizer_cov_trace_cmp" + bits, voidType, type, type);
            traceConstCmp[i] =
                module.getOrInsertFunction("__sanitizer_cov_trace_const_cmp" + bits, voidType, type, type);
        }
        FunctionCallee traceSwitch =
            module.getOrInsertFunction("__sanitizer_cov_trace_switch", voidType, int64, PointerType::getUnqual(int64));
        const unsigned checkMark = context.getMDKindID("nosanitize");
        auto& functions = analyses.getResult<FunctionAnalysisManagerModuleProxy>(module).getManager();
        bool changed = false;
        for (Function& f : module) {
            if (Skipped(f))
                continue;
            const DominatorTree& tree = functions.getResult<DominatorTreeAnalysis>(f);
            std::vector<ICmpInst*> cmps;
            std::vector<SwitchInst*> switches;
            for (BasicBlock& block : f) {
                for (Instruction& inst : block) {
                    if (IsCheck(inst, checkMark))
                        continue;
                    if (auto* cmp = dyn_cast<ICmpInst>(&inst)) {
                        if (IsInteresting(*cmp, tree))
                            cmps.push_back(cmp);
                    } else if (auto* sw = dyn_cast<SwitchInst>(&inst)) {
                        switches.push_back(sw);
                    }
                }
            }
            for (ICmpInst* cmp : cmps) {
                Value* a = cmp->getOperand(0);
                Value* b = cmp->getOperand(1);
                if (!a->getType()->isIntegerTy())
                    continue;
                const uint64_t size = layout.getTypeStoreSizeInBits(a->getType());
                const int index = size == 8 ? 0 : size == 16 ? 1 : size == 32 ? 2 : size == 64 ? 3 : -1;
                if (index < 0)
                    continue;
                const bool firstConst = isa<ConstantInt>(a);
                const bool secondConst = isa<ConstantInt>(b);
                if (firstConst && secondConst)
                    continue;
                FunctionCallee hook = traceCmp[index];
                if (firstConst || secondConst) {
                    hook = traceConstCmp[index];
                    if (secondConst)
                        std::swap(a, b);
                }
                IRBuilder<> at(cmp);
                Type* type = Type::getIntNTy(context, unsigned(size));
                at.CreateCall(hook, {at.CreateIntCast(a, type, true), at.CreateIntCast(b, type, true)});
                changed = true;
            }
            for (SwitchInst* sw : switches) {
                Value* condition = sw->getCondition();
                const unsigned width = condition->getType()->getScalarSizeInBits();
                if (width > 64)
                    continue;
                IRBuilder<> at(sw);
                std::vector<Constant*> values;
                values.push_back(ConstantInt::get(int64, sw->getNumCases()));
                values.push_back(ConstantInt::get(int64, width));
                if (width < 64)
                    condition = at.CreateIntCast(condition, int64, false);
                for (auto c : sw->cases()) {
                    Constant* value = c.getCaseValue();
                    if (width < 64)
                        value = ConstantExpr::getCast(CastInst::ZExt, value, int64);
                    values.push_back(value);
                }
                std::sort(values.begin() + 2, values.end(), [](const Constant* x, const Constant* y) {
                    return cast<ConstantInt>(x)->getLimitedValue() < cast<ConstantInt>(y)->getLimitedValue();
                });
                ArrayType* arrayType = ArrayType::get(int64, values.size());
                auto* table =
                    new GlobalVariable(module, arrayType, false, GlobalVariable::InternalLinkage,
                                       ConstantArray::get(arrayType, values), "__sancov_gen_cov_switch_values");
                at.CreateCall(traceSwitch, {condition, at.CreatePointerCast(table, PointerType::getUnqual(int64))});
                changed = true;
            }
        }
        return changed ? PreservedAnalyses::none() : PreservedAnalyses::all();
    }
};

} // namespace

extern "C" LLVM_ATTRIBUTE_WEAK PassPluginLibraryInfo llvmGetPassPluginInfo()
{
    return {LLVM_PLUGIN_API_VERSION, "CheckFreeCmpTrace", "1", [](PassBuilder& builder) {
                builder.registerOptimizerLastEPCallback(
                    [](ModulePassManager& passes, OptimizationLevel) { passes.addPass(CheckFreeCmpTrace()); });
            }};
}
