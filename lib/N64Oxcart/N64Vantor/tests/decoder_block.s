# Every instruction the translator handles, plus a few it does not, in the operand shapes the
# compiler emits. Assembled for the VR4300 and disassembled by objdump as the decoder's oracle.
        .set noreorder
        .set noat
        .set nomacro
        .set gp=64      # the o32 ABI would split ld and sd into word pairs
        .text
start:
        add     $v0, $a0, $a1
        addu    $v0, $a0, $a1
        sub     $v0, $a0, $a1
        subu    $v0, $a0, $a1
        subu    $v0, $zero, $a1
        dadd    $v0, $a0, $a1
        daddu   $v0, $a0, $zero
        dsub    $v0, $a0, $a1
        dsubu   $v0, $a0, $a1
        addi    $t0, $t1, -32768
        addiu   $t0, $sp, 32767
        daddi   $t0, $t1, -1
        daddiu  $t0, $t1, 16
        and     $t0, $t1, $t2
        or      $t0, $t1, $zero
        nor     $t0, $t1, $zero
        xor     $t0, $t1, $t2
        andi    $t0, $t1, 0xffff
        ori     $t0, $t1, 0x8000
        xori    $t0, $t1, 1
        sll     $t0, $t1, 31
        sllv    $t0, $t1, $t2
        dsll    $t0, $t1, 3
        dsll32  $t0, $t1, 0
        dsllv   $t0, $t1, $t2
        srl     $t0, $t1, 1
        srlv    $t0, $t1, $t2
        dsrl    $t0, $t1, 2
        dsrl32  $t0, $t1, 31
        dsrlv   $t0, $t1, $t2
        sra     $t0, $t1, 16
        srav    $t0, $t1, $t2
        dsra    $t0, $t1, 4
        dsra32  $t0, $t1, 5
        dsrav   $t0, $t1, $t2
        slt     $t0, $s8, $ra
        sltu    $t0, $gp, $k0
        slti    $t0, $t1, -5
        sltiu   $t0, $t1, -1
        add.s   $f0, $f2, $f4
        sub.s   $f0, $f2, $f4
        mul.s   $f0, $f2, $f4
        div.s   $f0, $f2, $f4
        add.d   $f0, $f2, $f4
        sub.d   $f0, $f2, $f4
        mul.d   $f0, $f2, $f4
        div.d   $f0, $f2, $f4
        c.f.s   $f0, $f2
        c.un.s  $f0, $f2
        c.eq.s  $f0, $f2
        c.ueq.s $f0, $f2
        c.olt.s $f0, $f2
        c.ult.s $f0, $f2
        c.ole.s $f0, $f2
        c.ule.s $f0, $f2
        c.sf.s  $f0, $f2
        c.ngle.s $f0, $f2
        c.seq.s $f0, $f2
        c.ngl.s $f0, $f2
        c.lt.s  $f0, $f2
        c.nge.s $f0, $f2
        c.le.s  $f0, $f2
        c.ngt.s $f0, $f2
        c.f.d   $f0, $f2
        c.un.d  $f0, $f2
        c.eq.d  $f0, $f2
        c.ueq.d $f0, $f2
        c.olt.d $f0, $f2
        c.ult.d $f0, $f2
        c.ole.d $f0, $f2
        c.ule.d $f0, $f2
        c.sf.d  $f0, $f2
        c.ngle.d $f0, $f2
        c.seq.d $f0, $f2
        c.ngl.d $f0, $f2
        c.lt.d  $f0, $f2
        c.nge.d $f0, $f2
        c.le.d  $f0, $f2
        c.ngt.d $f0, $f2
        ld      $t0, 8($sp)
        lw      $t6, 13392($at)
        lwu     $t0, -4($a0)
        lh      $t0, 2($a0)
        lhu     $t0, 2($a0)
        lb      $t0, 1($a0)
        lbu     $t0, 3($a0)
        ldl     $t0, 0($a0)
        ldr     $t0, 7($a0)
        lwl     $t0, 1($a0)
        lwr     $t0, 4($a0)
        lwc1    $f4, 8($sp)
        ldc1    $f4, 16($sp)
        lui     $at, 0x8010
        mthi    $a0
        mtlo    $a0
        mfhi    $v0
        mflo    $v1
        mtc1    $t0, $f1
        mfc1    $t0, $f2
        dmtc1   $t0, $f4
        dmfc1   $t0, $f6
        mov.s   $f0, $f2
        mov.d   $f0, $f2
        neg.s   $f0, $f2
        abs.s   $f0, $f2
        sqrt.s  $f0, $f2
        neg.d   $f0, $f2
        abs.d   $f0, $f2
        sqrt.d  $f0, $f2
        cvt.s.w $f0, $f2
        cvt.w.s $f0, $f2
        cvt.d.w $f0, $f2
        cvt.w.d $f0, $f2
        cvt.d.s $f0, $f2
        cvt.s.d $f0, $f2
        cvt.d.l $f0, $f2
        cvt.l.d $f0, $f2
        cvt.s.l $f0, $f2
        cvt.l.s $f0, $f2
        trunc.w.s $f0, $f2
        trunc.w.d $f0, $f2
        round.w.s $f0, $f2
        round.w.d $f0, $f2
        ceil.w.s $f0, $f2
        ceil.w.d $f0, $f2
        floor.w.s $f0, $f2
        floor.w.d $f0, $f2
        beq     $zero, $zero, start
        beq     $a0, $zero, start
        beq     $a0, $a1, later
        bne     $a0, $zero, later
        bne     $a0, $a1, start
        beql    $a0, $a1, start
        bnel    $a0, $a1, later
        bgez    $a0, start
        bgezl   $a0, later
        bgtz    $a0, start
        bgtzl   $a0, later
        blez    $a0, start
        blezl   $a0, later
        bltz    $a0, start
        bltzl   $a0, later
        bgezal  $zero, start
        bgezal  $a0, later
        bgezall $a0, start
        bltzal  $a0, later
        bltzall $a0, start
        bc1f    start
        bc1fl   later
        bc1t    start
        bc1tl   later
later:
        sd      $t0, 8($sp)
        sdl     $t0, 0($a0)
        sdr     $t0, 7($a0)
        sw      $ra, 20($sp)
        swl     $t0, 1($a0)
        swr     $t0, 4($a0)
        sh      $t0, 2($a0)
        sb      $t0, -1($a0)
        sdc1    $f4, 16($sp)
        swc1    $f5, 8($sp)
        j       0x80001000
        jal     0x803ffffc
        jr      $ra
        jalr    $t9
        jalr    $a1, $t9
        mult    $a0, $a1
        multu   $a0, $a1
        div     $zero, $a0, $a1
        divu    $zero, $a0, $a1
        dmult   $a0, $a1
        dmultu  $a0, $a1
        ddiv    $zero, $a0, $a1
        ddivu   $zero, $a0, $a1
        syscall
        syscall 5
        break
        break   7
        break   7, 3
        mfc0    $t0, $12
        mtc0    $t0, $12
        mfc0    $t0, $9
        cfc1    $t0, $31
        ctc1    $t0, $31
        cfc1    $t0, $0
        ctc1    $t0, $30
        nop
        sync
        cache   0x10, 0($a0)
        ll      $t0, 0($a0)
        sc      $t0, 0($a0)
        teq     $a0, $a1
        tgei    $a0, 5
        tlbp
        eret
        .word   0x7c000000
        .word   0x0000003f
