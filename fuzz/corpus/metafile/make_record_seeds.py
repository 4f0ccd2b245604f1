#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
# Writes records.emf and records.wmf beside this script: seeds that hold the
# bitmap, gradient, text, palette, viewport and old pattern-brush records.
import os
HERE = os.path.dirname(os.path.abspath(__file__))
import struct
def emf(records, w=100, h=100):
    body=b''.join(struct.pack('<II',t,8+len(p))+p for t,p in records)
    body+=struct.pack('<IIIII',14,20,0,16,20)
    n=len(records)+2
    mm=lambda px:(px*2540+48)//96
    hdr=struct.pack('<II',1,88)+struct.pack('<8i',0,0,w-1,h-1,0,0,mm(w),mm(h))
    hdr+=struct.pack('<IIIIHHIIIiiii',0x464D4520,0x10000,88+len(body),n,16,0,0,0,0,960,960,254,254)
    return hdr+body
def dib(w,h,bpp,pix):
    hdr=struct.pack('<IiiHHIIiiII',40,w,h,1,bpp,0,0,0,0,2 if bpp==1 else 0,0)
    if bpp==1: hdr+=struct.pack('<II',0,0xFFFFFF)
    stride=((w*bpp+31)//32)*4
    bits=b''
    for y in range(h-1,-1,-1):
        row=bytearray(stride)
        for x in range(w):
            c=pix[y*w+x]
            if bpp==1:
                if c&0xFFFFFF: row[x//8]|=0x80>>(x%8)
            else:
                o=x*bpp//8; row[o]=(c>>16)&255; row[o+1]=(c>>8)&255; row[o+2]=c&255
                if bpp==32: row[o+3]=(c>>24)&255
        bits+=bytes(row)
    return hdr,bits
def blt(t,dest,rop,src,d,mask=None):
    v=bytearray(struct.pack('<4i4iIii',0,0,99,99,*dest,rop,0,0))
    v+=struct.pack('<6f',1,0,0,1,0,0)+struct.pack('<6I',0,0,0,0,0,0)
    v+= struct.pack('<7I',0,0,0,0,0,0,0) if t==78 else struct.pack('<ii',*src)
    def app(field,dd):
        h,b=dd
        struct.pack_into('<II',v,field,8+len(v),len(h)); v.extend(h)
        struct.pack_into('<II',v,field+8,8+len(v),len(b)); v.extend(b)
    app(76,d)
    if mask: app(104,mask)
    return bytes(v)
rb=dib(2,1,24,[0x0000FF,0xFF0000]); fr=dib(4,1,24,[0xFF]*4); mk=dib(4,1,1,[0xFFFFFF,0,0xFFFFFF,0]); al=dib(2,1,32,[0x80000080,0xFFFF0000])
plg=bytearray(struct.pack('<4i6i4i',0,0,99,99,60,10,20,10,60,40,0,0,2,1))+bytes(4*19)
h,b=rb; struct.pack_into('<II',plg,88,8+len(plg),len(h)); plg+=h; struct.pack_into('<II',plg,96,8+len(plg),len(b)); plg+=b
grad=struct.pack('<4iIII',0,0,99,99,3,1,2)+b''.join(struct.pack('<iiHHHH',x,y,r,g,bb,0) for x,y,r,g,bb in [(10,10,0xFF00,0,0),(90,10,0,0xFF00,0),(10,90,0,0,0xFF00)])+struct.pack('<III',0,1,2)
gradr=struct.pack('<4iIII',0,0,99,99,2,1,0)+b''.join(struct.pack('<iiHHHH',x,y,r,g,bb,0) for x,y,r,g,bb in [(10,10,0xFF00,0,0),(90,30,0,0,0xFF00)])+struct.pack('<II',0,1)
one=0x3F800000
pto=struct.pack('<4iiIIi',0,0,99,99,1,one,one,2)+struct.pack('<10i',10,10,1,120,0,0,0,0,0,0)+struct.pack('<10i',60,55,1,124,0,0,0,0,0,0)+struct.pack('<II',ord('H'),ord('H'))
pal=struct.pack('<IHH',1,0x300,3)+struct.pack('<3I',0xFF,0xFF00,0xFF0000)
recs=[(78,blt(78,(10,10,4,1),0xAACC0020,None,fr,mk)),(116,blt(116,(10,10,40,20),0xFF0000,(2,1),rb)),(114,blt(114,(10,10,40,20),(255<<16)|(1<<24),(2,1),al)),(79,bytes(plg)),(118,grad),(118,gradr),(97,pto),(49,pal),(48,struct.pack('<I',1)),(50,struct.pack('<IIII',1,2,1,0xFF00)),(51,struct.pack('<II',1,5)),(39,struct.pack('<IIII',2,0,0x01000002,0)),(37,struct.pack('<I',2)),(43,struct.pack('<4i',10,10,30,30))]
open(os.path.join(HERE, 'records.emf'), 'wb').write(emf(recs))
def wmf(recs):
    body=b''.join(struct.pack('<IH',3+len(p)//2,f)+p for f,p in recs)+struct.pack('<IH',3,0)
    pl=struct.pack('<IHhhhhHI',0x9AC6CDD7,0,0,0,96,96,96,0)
    s=0
    for i in range(10): s^=struct.unpack_from('<H',pl,2*i)[0]
    pl+=struct.pack('<H',s)
    return pl+struct.pack('<HHHIHIH',1,9,0x300,(18+len(body))//2,8,16,0)+body
h16=lambda *a: struct.pack('<%dh'%len(a),*a)
pat=h16(0,8,8,2,0x0101)+bytes(22)+h16(*[0x0F]*8)
w=[(0x0103,h16(8)),(0x020B,h16(0,0)),(0x020C,h16(100,100)),(0x020D,h16(20,10)),(0x020E,h16(50,50)),(0x0211,h16(5,5)),(0x0412,h16(4,2,2,1)),
   (0x00F7,h16(0x300,2,0xFF,0,0,0xFF)),(0x0234,h16(0)),(0x0037,h16(0,1,0xFF00-0x10000,0)),(0x0139,h16(4)),
   (0x0209,h16(0,0xFF)),(0x01F9,pat),(0x012D,h16(1)),(0x041B,h16(100,100,0,0))]
open(os.path.join(HERE, 'records.wmf'), 'wb').write(wmf(w))
