// Register context routines of the behaviour threads (x86-64, System V).
// A ThreadContext holds the callee-saved registers, the stack pointer and
// the return address of a StoreContext call, plus the SSE and x87 control
// words:
//   0 rbx, 8 rbp, 16 r12, 24 r13, 32 r14, 40 r15, 48 rsp, 56 rip,
//   64 mxcsr (4 bytes), 68 x87 control word (2 bytes)

    .text

// int StoreContext(ThreadContext* ctx): saves and returns 0.
    .globl StoreContext
    .type StoreContext, @function
StoreContext:
    .cfi_startproc
    movq %rbx, 0(%rdi)
    movq %rbp, 8(%rdi)
    movq %r12, 16(%rdi)
    movq %r13, 24(%rdi)
    movq %r14, 32(%rdi)
    movq %r15, 40(%rdi)
    leaq 8(%rsp), %rax          // the caller's stack pointer after our return
    movq %rax, 48(%rdi)
    movq (%rsp), %rax           // our return address
    movq %rax, 56(%rdi)
    stmxcsr 64(%rdi)
    fnstcw 68(%rdi)
    xorl %eax, %eax
    ret
    .cfi_endproc
    .size StoreContext, .-StoreContext

// void RestoreContext(ThreadContext* ctx, int value): resumes the
// StoreContext that filled ctx, making it return value. Never returns here.
    .globl RestoreContext
    .type RestoreContext, @function
RestoreContext:
    .cfi_startproc
    movq 0(%rdi), %rbx
    movq 8(%rdi), %rbp
    movq 16(%rdi), %r12
    movq 24(%rdi), %r13
    movq 32(%rdi), %r14
    movq 40(%rdi), %r15
    ldmxcsr 64(%rdi)
    fldcw 68(%rdi)
    movq 48(%rdi), %rsp
    movl %esi, %eax
    jmpq *56(%rdi)
    .cfi_endproc
    .size RestoreContext, .-RestoreContext

// void SetStackPointer(ThreadContext* ctx, void* sp)
    .globl SetStackPointer
    .type SetStackPointer, @function
SetStackPointer:
    .cfi_startproc
    movq %rsi, 48(%rdi)
    ret
    .cfi_endproc
    .size SetStackPointer, .-SetStackPointer

// void* GetStackPointer(ThreadContext* ctx)
    .globl GetStackPointer
    .type GetStackPointer, @function
GetStackPointer:
    .cfi_startproc
    movq 48(%rdi), %rax
    ret
    .cfi_endproc
    .size GetStackPointer, .-GetStackPointer

// First frame of a new thread: RestoreContext jumps here on the thread's own
// stack with the thread in rbx. The return address is marked undefined so
// that debuggers and unwinders stop at the bottom of the thread's stack.
    .globl BehaviourThreadEntry
    .type BehaviourThreadEntry, @function
BehaviourThreadEntry:
    .cfi_startproc
    .cfi_undefined rip
    xorl %ebp, %ebp
    movq %rbx, %rdi
    call BehaviourThreadMainC
    ud2
    .cfi_endproc
    .size BehaviourThreadEntry, .-BehaviourThreadEntry

    .section .note.GNU-stack,"",@progbits
