#!/usr/bin/env python3
# Writes one random program of numeric and text expressions (assignments,
# ? lines, loops with IF, MOD/INT/ABS/LEN/SUBSTR/TRIM/STR, errors taken by
# ON ERROR) to standard output; the seed is the only argument, so the same
# seed gives the same program.
import random, sys
r = random.Random(int(sys.argv[1]))
vars_ = ['a','b','c','d','e']
svars = ['s','t']
def num():
    c = r.random()
    if c < 0.3: return r.choice(vars_)
    if c < 0.6: return str(r.choice([0,1,2,3,7,10,-1,-5,0.5,2.25,1e15,123456789,0.1,-0.25,3.14159]))
    if c < 0.7: return 'MOD(%s, %s)' % (atom(), r.choice(['3','7','-2','2.5','0', r.choice(vars_)]))
    if c < 0.78: return 'INT(%s)' % atom()
    if c < 0.84: return 'ABS(%s)' % atom()
    if c < 0.9: return 'LEN(%s)' % r.choice(svars)
    return '(%s)' % expr(1)
def atom():
    return r.choice(vars_ + ['1','2','-3','0.5','100'])
def expr(d=0):
    if d > 2 or r.random() < 0.4: return num()
    op = r.choice(['+','-','*','/','+','-','*'])
    return '%s %s %s' % (expr(d+1), op, expr(d+1))
def sexpr():
    c = r.random()
    if c < 0.3: return r.choice(svars)
    if c < 0.5: return '"%s"' % r.choice(['abc','','x y ','HELLO'])
    if c < 0.7: return 'SUBSTR(%s, %s, %s)' % (r.choice(svars+['"abcdef"']), r.choice(['1','2','3','a']), r.choice(['1','2','5']))
    if c < 0.8: return 'TRIM(%s)' % r.choice(svars)
    if c < 0.9: return 'STR(%s, %s)' % (atom(), r.choice(['5','10','3']))
    return '%s + %s' % (r.choice(svars), r.choice(svars+['"q"']))
def cond():
    op = r.choice(['<','<=','>','>=','=','#','<>'])
    return '%s %s %s' % (expr(1), op, expr(1))
lines = ['ON ERROR DO oops', 'SET DECIMALS TO %d' % r.choice([2,4,0,8])]
for v in vars_: lines.append('%s = %s' % (v, r.choice(['0','1','2.5','-3','10'])))
lines += ['s = "ab"', 't = "xyz"']
for _ in range(r.randint(10,30)):
    c = r.random()
    if c < 0.45: lines.append('%s = %s' % (r.choice(vars_), expr()))
    elif c < 0.6: lines.append('%s = %s' % (r.choice(svars), sexpr()))
    elif c < 0.75: lines.append('? %s, %s' % (expr(), cond()))
    elif c < 0.85: lines.append('? %s' % sexpr())
    else:
        v = r.choice(vars_)
        lines += ['i = 1', 'DO WHILE i <= %d' % r.randint(1,5), '  %s = %s' % (v, expr()), '  IF %s' % cond(), '    ? i, %s' % v, '  ENDIF', '  i = i + 1', 'ENDDO']
lines += ['? a, b, c, d, e, s, t', 'RETURN', 'PROCEDURE oops', '? "err", ERROR()', 'RETURN']
print('\n'.join(lines))
