# Functions translated by the tests and run beside the reference interpreter. Inputs arrive in
# $a0-$a3 (integers), $f12 and $f14 (singles) and $f16 and $f18 (doubles); 0x80001000 holds a
# data window that both sides start from. Functions named fail_ are ones the translation refuses.
        .set noreorder
        .set noat
        .set nomacro
        .set gp=64      # the o32 ABI would split ld and sd into word pairs

        .macro begin name
        .globl \name
        .type \name, @function
\name:
        .endm
        .macro end name
        .size \name, . - \name
        .endm

        # $t9 = the data window
        .macro window
        lui     $t9, 0x8000
        ori     $t9, $t9, 0x1000
        .endm

        # $v0 = ($v0 << 1) | the float condition of compare \op
        .macro condition_bit op, fs, ft
        \op     \fs, \ft
        sll     $v0, $v0, 1
        bc1f    1f
        nop
        ori     $v0, $v0, 1
1:
        .endm

        .text
begin arith32
        addu    $v0, $a0, $a1
        subu    $v1, $a0, $a1
        addiu   $t0, $a0, -1
        sll     $t1, $a0, 0
        sll     $t2, $a0, 31
        srl     $t3, $a0, 1
        sra     $t4, $a0, 31
        sllv    $t5, $a0, $a1
        srlv    $t6, $a0, $a1
        srav    $t7, $a0, $a1
        slt     $s0, $a0, $a1
        sltu    $s1, $a0, $a1
        slti    $s2, $a0, -1
        sltiu   $s3, $a0, -1
        subu    $s4, $zero, $a0
        sra     $s5, $a0, 4
        srl     $s6, $a0, 0
        addu    $zero, $a0, $a1
        jr      $ra
        addiu   $s7, $a1, 0x7fff
end arith32

begin arith64
        daddu   $v0, $a0, $a1
        dsubu   $v1, $a0, $a1
        daddiu  $t0, $a0, -32768
        and     $t1, $a0, $a1
        or      $t2, $a0, $a1
        nor     $t3, $a0, $a1
        xor     $t4, $a0, $a1
        andi    $t5, $a0, 0x8001
        ori     $t6, $a0, 0xffff
        xori    $t7, $a0, 0x5555
        dsll    $s0, $a0, 7
        dsll32  $s1, $a0, 3
        dsrl    $s2, $a0, 9
        dsrl32  $s3, $a0, 1
        dsra    $s4, $a0, 31
        dsra32  $s5, $a0, 0
        dsllv   $s6, $a0, $a1
        dsrlv   $s7, $a0, $a1
        dsrav   $t8, $a0, $a1
        lui     $a2, 0x8001
        jr      $ra
        lui     $a3, 0x7fff
end arith64

begin multiply_divide
        mult    $a0, $a1
        mfhi    $v0
        mflo    $v1
        multu   $a0, $a1
        mfhi    $t0
        mflo    $t1
        div     $zero, $a0, $a1
        mfhi    $t2
        mflo    $t3
        divu    $zero, $a0, $a1
        mfhi    $t4
        mflo    $t5
        dmult   $a0, $a1
        mfhi    $t6
        mflo    $t7
        dmultu  $a0, $a1
        mfhi    $s0
        mflo    $s1
        ddiv    $zero, $a0, $a1
        mfhi    $s2
        mflo    $s3
        ddivu   $zero, $a0, $a1
        mfhi    $s4
        mflo    $s5
        mthi    $a1
        mtlo    $a0
        mfhi    $s6
        jr      $ra
        mflo    $s7
end multiply_divide

begin loads
        window
        lb      $v0, 1($t9)
        lbu     $v1, 1($t9)
        lh      $t0, 2($t9)
        lhu     $t1, 2($t9)
        lw      $t2, 4($t9)
        lwu     $t3, 4($t9)
        ld      $t4, 8($t9)
        lb      $zero, 0($t9)
        or      $t5, $a0, $zero
        lwl     $t5, 1($t9)
        lwr     $t5, 4($t9)
        or      $t6, $a0, $zero
        ldl     $t6, 3($t9)
        ldr     $t6, 10($t9)
        lui     $t7, 0x8000
        lw      $t7, 0x1010($t7)
        jr      $ra
        lh      $t8, -2($t9)
end loads

# Each left and right load alone at every alignment: the register keeps the bytes it does not load.
begin unaligned_loads
        window
        or $v0, $a0, $zero
        lwl $v0, 0($t9)
        or $v1, $a0, $zero
        lwl $v1, 1($t9)
        or $t0, $a0, $zero
        lwl $t0, 2($t9)
        or $t1, $a0, $zero
        lwl $t1, 3($t9)
        or $t2, $a0, $zero
        lwr $t2, 4($t9)
        or $t3, $a0, $zero
        lwr $t3, 5($t9)
        or $t4, $a0, $zero
        lwr $t4, 6($t9)
        or $t5, $a0, $zero
        lwr $t5, 7($t9)
        or $t6, $a0, $zero
        ldl $t6, 8($t9)
        or $t7, $a0, $zero
        ldl $t7, 11($t9)
        or $s0, $a0, $zero
        ldl $s0, 15($t9)
        or $s1, $a0, $zero
        ldr $s1, 16($t9)
        or $s2, $a0, $zero
        ldr $s2, 21($t9)
        or $s3, $a0, $zero
        jr      $ra
        ldr $s3, 31($t9)
end unaligned_loads

begin stores
        window
        sb      $a0, 1($t9)
        sh      $a0, 2($t9)
        sw      $a1, 4($t9)
        sd      $a0, 8($t9)
        swl     $a1, 0x11($t9)
        swr     $a1, 0x14($t9)
        sdl     $a0, 0x19($t9)
        sdr     $a0, 0x20($t9)
        swl     $a0, 0x30($t9)
        swl     $a0, 0x35($t9)
        swl     $a0, 0x3a($t9)
        swl     $a0, 0x3f($t9)
        swr     $a1, 0x40($t9)
        swr     $a1, 0x45($t9)
        swr     $a1, 0x4a($t9)
        swr     $a1, 0x4f($t9)
        sdl     $a1, 0x50($t9)
        sdl     $a1, 0x5b($t9)
        sdr     $a0, 0x64($t9)
        sdr     $a0, 0x6f($t9)
        lui     $t0, 0x8000
        sh      $a1, 0x1072($t0)
        jr      $ra
        sb      $a1, -1($t9)
end stores

begin singles
        add.s   $f0, $f12, $f14
        sub.s   $f2, $f12, $f14
        mul.s   $f4, $f12, $f14
        div.s   $f6, $f12, $f14
        neg.s   $f8, $f12
        abs.s   $f10, $f14
        sqrt.s  $f20, $f12
        mtc1    $a1, $f23
        mov.s   $f22, $f14       # moves one word: $f23 stays
        cvt.d.s $f24, $f12
        cvt.w.s $f26, $f12
        mfc1    $v0, $f26
        round.w.s $f26, $f12
        mfc1    $v1, $f26
        trunc.w.s $f26, $f12
        mfc1    $t0, $f26
        ceil.w.s $f26, $f14
        mfc1    $t1, $f26
        floor.w.s $f26, $f14
        mfc1    $t2, $f26
        cvt.l.s $f28, $f12
        dmfc1   $t3, $f28
        mtc1    $a2, $f30
        cvt.s.w $f30, $f30
        dmtc1   $a3, $f26
        jr      $ra
        cvt.s.l $f28, $f26
end singles

begin doubles
        add.d   $f0, $f16, $f18
        sub.d   $f2, $f16, $f18
        mul.d   $f4, $f16, $f18
        div.d   $f6, $f16, $f18
        neg.d   $f8, $f16
        abs.d   $f10, $f18
        sqrt.d  $f20, $f16
        mov.d   $f22, $f18
        cvt.s.d $f24, $f16
        cvt.w.d $f26, $f16
        mfc1    $v0, $f26
        round.w.d $f26, $f16
        mfc1    $v1, $f26
        trunc.w.d $f26, $f16
        mfc1    $t0, $f26
        ceil.w.d $f26, $f18
        mfc1    $t1, $f26
        floor.w.d $f26, $f18
        mfc1    $t2, $f26
        cvt.l.d $f28, $f16
        dmfc1   $t3, $f28
        mtc1    $a2, $f30
        cvt.d.w $f30, $f30
        dmtc1   $a3, $f26
        jr      $ra
        cvt.d.l $f28, $f26
end doubles

# The 64-bit conversions of the rounding instructions, each result also in an integer register.
begin long_conversions
        round.l.s $f0, $f12
        dmfc1   $v0, $f0
        trunc.l.s $f2, $f12
        dmfc1   $v1, $f2
        ceil.l.s $f4, $f14
        dmfc1   $t0, $f4
        floor.l.s $f6, $f14
        dmfc1   $t1, $f6
        round.l.d $f20, $f16
        dmfc1   $t2, $f20
        trunc.l.d $f22, $f16
        dmfc1   $t3, $f22
        ceil.l.d $f24, $f18
        dmfc1   $t4, $f24
        floor.l.d $f26, $f18
        jr      $ra
        dmfc1   $t5, $f26
end long_conversions

begin compares
        or      $v0, $zero, $zero
        condition_bit c.f.s, $f12, $f14
        condition_bit c.un.s, $f12, $f14
        condition_bit c.eq.s, $f12, $f14
        condition_bit c.ueq.s, $f12, $f14
        condition_bit c.olt.s, $f12, $f14
        condition_bit c.ult.s, $f12, $f14
        condition_bit c.ole.s, $f12, $f14
        condition_bit c.ule.s, $f12, $f14
        condition_bit c.sf.s, $f12, $f14
        condition_bit c.ngle.s, $f12, $f14
        condition_bit c.seq.s, $f12, $f14
        condition_bit c.ngl.s, $f12, $f14
        condition_bit c.lt.s, $f12, $f14
        condition_bit c.nge.s, $f12, $f14
        condition_bit c.le.s, $f12, $f14
        condition_bit c.ngt.s, $f12, $f14
        condition_bit c.f.d, $f16, $f18
        condition_bit c.un.d, $f16, $f18
        condition_bit c.eq.d, $f16, $f18
        condition_bit c.ueq.d, $f16, $f18
        condition_bit c.olt.d, $f16, $f18
        condition_bit c.ult.d, $f16, $f18
        condition_bit c.ole.d, $f16, $f18
        condition_bit c.ule.d, $f16, $f18
        condition_bit c.sf.d, $f16, $f18
        condition_bit c.ngle.d, $f16, $f18
        condition_bit c.seq.d, $f16, $f18
        condition_bit c.ngl.d, $f16, $f18
        condition_bit c.lt.d, $f16, $f18
        condition_bit c.nge.d, $f16, $f18
        condition_bit c.le.d, $f16, $f18
        condition_bit c.ngt.d, $f16, $f18
        c.eq.s  $f12, $f12
        bc1tl   2f
        addiu   $v1, $zero, 1    # runs only when $f12 equals itself
        addiu   $t0, $zero, 2
2:      jr      $ra
        nop
end compares

# The rounding field of the float control register, and the conversions under it.
begin rounding
        addiu   $t0, $zero, 6
        ctc1    $t0, $31
        cfc1    $v0, $31
        cvt.w.s $f0, $f12
        mfc1    $v1, $f0
        add.s   $f2, $f12, $f14
        addiu   $t0, $zero, 3
        ctc1    $t0, $31
        cvt.w.d $f4, $f16
        mfc1    $t1, $f4
        round.w.s $f6, $f12
        mfc1    $t2, $f6
        ctc1    $zero, $31
        jr      $ra
        cfc1    $t3, $31
end rounding

# Words of even and odd float registers, and float loads and stores.
begin float_moves
        window
        mtc1    $a0, $f0
        mtc1    $a1, $f1
        mfc1    $v0, $f0
        mfc1    $v1, $f1
        dmtc1   $a0, $f2
        dmfc1   $t0, $f2
        lwc1    $f3, 4($t9)
        lwc1    $f4, 8($t9)
        ldc1    $f6, 16($t9)
        swc1    $f3, 0x80($t9)
        swc1    $f1, 0x84($t9)
        sdc1    $f6, 0x88($t9)
        sdc1    $f2, 0x90($t9)
        mfc1    $t1, $f3
        andi    $t2, $a0, 0xff01
        mtc0    $t2, $12
        jr      $ra
        mfc0    $t3, $12
end float_moves

begin branches
        or      $v0, $zero, $zero
        beql    $a0, $zero, 1f
        addiu   $v0, $v0, 1      # only when taken
        addiu   $v1, $zero, 7
1:      bnel    $a1, $zero, 2f
        addiu   $v0, $v0, 2
        addiu   $v0, $v0, 4
2:      bgez    $a0, 3f
        addiu   $t0, $zero, 1    # always: the delay slot
        addiu   $t1, $zero, 1
3:      bltz    $a1, 4f
        nop
        blez    $a0, 4f
        nop
        bgtz    $a1, 4f
        addiu   $t2, $zero, 3
        addiu   $t3, $zero, 9
4:      bgezl   $a1, 5f
        addiu   $t4, $zero, 5
        addiu   $t5, $zero, 6
5:      bltzl   $a0, 6f
        addiu   $t6, $a0, 1
        blezl   $a1, 6f
        addiu   $t7, $zero, 2
        bgtzl   $a0, 6f
        nop
        addiu   $s0, $zero, 3
6:      beq     $a0, $a1, 7f
        addiu   $s1, $zero, 4
        b       7f
        addiu   $s2, $a1, 1
        addiu   $s3, $zero, 1    # never reached
7:      jr      $ra
        addiu   $s4, $zero, 8
end branches

begin loop
        or      $v0, $zero, $zero
        andi    $t0, $a0, 15
1:      addiu   $v0, $v0, 3
        bne     $t0, $zero, 1b
        addiu   $t0, $t0, -1
        jr      $ra
        nop
end loop

begin caller
        addiu   $sp, $sp, -24
        sw      $ra, 20($sp)
        jal     callee
        addiu   $a0, $a0, 1      # once, before the call
        addu    $v1, $v0, $a0
        bltzal  $a1, callee      # a call only when $a1 < 0
        sll     $a0, $a0, 1
        addiu   $t0, $v0, 0
        lui     $t1, %hi(callee)
        addiu   $t1, $t1, %lo(callee)
        jalr    $t1
        addiu   $a0, $a0, 3
        addiu   $t2, $v0, 0
        lw      $ra, 20($sp)
        jr      $ra
        addiu   $sp, $sp, 24
end caller

# HI, LO and the float condition that a function finds on entry, and those a call leaves.
begin hi_lo_at_entry
        mflo    $v0              # the first instruction
        mfhi    $v1
        addiu   $t0, $zero, 1
        bc1f    1f
        nop
        addiu   $t0, $zero, 2
1:      jr      $ra
        nop
end hi_lo_at_entry

begin multiplies
        dmultu  $a2, $a3
        jr      $ra
        c.lt.s  $f14, $f12
end multiplies

begin hi_lo_across_calls
        addiu   $sp, $sp, -24
        sw      $ra, 20($sp)
        mult    $a0, $a1
        jal     hi_lo_at_entry   # finds this product and condition
        c.eq.s  $f12, $f12
        or      $t1, $v0, $zero
        or      $t2, $v1, $zero
        jal     multiplies       # leaves its product and condition behind
        or      $t3, $t0, $zero
        mflo    $t4
        mfhi    $t5
        addiu   $t6, $zero, 0
        bc1t    1f
        nop
        addiu   $t6, $zero, 1
1:      lw      $ra, 20($sp)
        jr      $ra
        addiu   $sp, $sp, 24
end hi_lo_across_calls

# Registers written and read back across what ends straight-line code: more live values than the
# generator keeps copies of, a block run only on one path, a merge in memory (lwl and lwr), a call
# that changes a register, a conversion and the status accesses, which call out.
begin cached_registers
        addiu   $sp, $sp, -24
        sw      $ra, 20($sp)
        addu    $t0, $a0, $a1
        addiu   $t1, $t0, 1
        addiu   $t2, $t1, 1
        addiu   $t3, $t2, 1
        addu    $v0, $t0, $t3
        addu    $v0, $v0, $t1
        beql    $a2, $zero, 1f
        addiu   $t1, $a3, 5      # on the taken path only
        addiu   $t2, $t2, 7
1:      addu    $v1, $t1, $t2
        window
        addiu   $t3, $v1, 0
        lwl     $t3, 1($t9)
        lwr     $t3, 6($t9)
        addu    $t4, $t3, $v1
        addiu   $t9, $a0, 0
        jal     callee           # adds 1 to $t9
        addu    $t5, $t9, $zero  # before the call
        addu    $t6, $t9, $t5
        mtc1    $t6, $f4
        cvt.s.w $f6, $f4
        trunc.w.s $f8, $f6
        mfc1    $t7, $f8
        addu    $t7, $t7, $t6
        addiu   $t6, $t6, 3
        andi    $t8, $t6, 0xFF
        mtc0    $t8, $12         # the status calls take their arguments in host registers
        addu    $a2, $t6, $t7
        addu    $a2, $a2, $t8
        addiu   $t8, $t8, 1
        addiu   $t5, $t8, 1
        mfc0    $a1, $12
        addu    $a1, $a1, $t5
        lw      $ra, 20($sp)
        jr      $ra
        addiu   $sp, $sp, 24
end cached_registers

begin tail
        j       callee
        addiu   $a0, $a0, 5
end tail

begin callee
        addiu   $t9, $t9, 1      # counts the calls
        jr      $ra
        sll     $v0, $a0, 1
end callee

# A dense switch in the compiler's shape, without its bounds check: an index of 6 leaves the table.
begin switch6
        sll     $t6, $a0, 2
        lui     $at, %hi(switch6_table)
        addu    $at, $at, $t6
        lw      $t6, %lo(switch6_table)($at)
        jr      $t6
        nop
switch6_0: jr   $ra
        addiu   $v0, $zero, 10
switch6_1: jr   $ra
        addiu   $v0, $zero, 11
switch6_2: jr   $ra
        addiu   $v0, $zero, 12
switch6_3: jr   $ra
        addiu   $v0, $zero, 13
switch6_4: b    switch6_5
        addiu   $v0, $zero, 14
switch6_5: jr   $ra
        addiu   $v0, $v0, 1
end switch6
switch6_table:
        .word switch6_0, switch6_1, switch6_2, switch6_3, switch6_4, switch6_5

# A jr or jalr reads its register before its delay slot runs: each with a slot that overwrites
# the register (the compiler's reload from the stack, or an operation writing rd or rt), one that
# leaves it and one that writes another register. The callee counts its calls in $t9.
        .macro jr_snippet name, slot:vararg
begin \name
        sw      $a1, 16($sp)
        lui     $t9, %hi(callee)
        addiu   $t9, $t9, %lo(callee)
        jr      $t9
        \slot
end \name
        .endm

        .macro jalr_snippet name, slot:vararg
begin \name
        addiu   $sp, $sp, -24
        sw      $ra, 20($sp)
        sw      $a1, 16($sp)
        lui     $t9, %hi(callee)
        addiu   $t9, $t9, %lo(callee)
        jalr    $t9
        \slot
        addu    $v1, $v0, $t9
        lw      $ra, 20($sp)
        jr      $ra
        addiu   $sp, $sp, 24
end \name
        .endm

        # The dense switch's shape over two cases, chosen by $a0 & 1.
        .macro table_snippet name, slot:vararg
begin \name
        sw      $a1, 16($sp)
        andi    $t6, $a0, 1
        sll     $t6, $t6, 2
        lui     $at, %hi(\name\()_entries)
        addu    $at, $at, $t6
        lw      $t6, %lo(\name\()_entries)($at)
        jr      $t6
        \slot
\name\()_0:
        jr      $ra
        addiu   $v0, $a0, 10
\name\()_1:
        jr      $ra
        addiu   $v0, $a0, 20
end \name
\name\()_entries:
        .word \name\()_0, \name\()_1
        .endm

        jr_snippet jr_slot_overwrites, lw $t9, 16($sp)
        jr_snippet jr_slot_moves_over, or $t9, $a1, $zero
        jr_snippet jr_slot_keeps, or $t0, $t9, $zero
        jr_snippet jr_slot_writes_another, lw $t0, 16($sp)
        jr_snippet jr_slot_adds, addiu $t9, $t9, 8
        jr_snippet jr_slot_loads_upper, lui $t9, 0x40
        jalr_snippet jalr_slot_overwrites, lw $t9, 16($sp)
        jalr_snippet jalr_slot_moves_over, or $t9, $a1, $zero
        jalr_snippet jalr_slot_keeps, or $t0, $t9, $zero
        jalr_snippet jalr_slot_writes_another, lw $t0, 16($sp)
        jalr_snippet jalr_slot_adds, addiu $t9, $t9, 8
        jalr_snippet jalr_slot_loads_upper, lui $t9, 0x40
        table_snippet table_slot_overwrites, lw $t6, 16($sp)
        table_snippet table_slot_moves_over, or $t6, $a1, $zero
        table_snippet table_slot_keeps, nop
        table_snippet table_slot_writes_another, lw $t0, 16($sp)

begin idle
        j       idle
        nop
end idle

begin returns_five
        jr      $ra
        addiu   $v0, $zero, 5
end returns_five

begin fail_sync
        sync
        jr      $ra
        nop
end fail_sync

begin fail_count
        mfc0    $t0, $9
        jr      $ra
        nop
end fail_count

begin fail_jalr
        jalr    $a1, $t0
        nop
        jr      $ra
        nop
end fail_jalr

begin fail_syscall
        syscall
        jr      $ra
        nop
end fail_syscall
