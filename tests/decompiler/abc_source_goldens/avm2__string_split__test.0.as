//script count: 1
//Script 0:

function script0$init()
{
    this.Test = new Test();
    return;
} // end function

public class Test extends MovieClip
{

    public function Test()
    {
        var _loc_2:Number = undefined;
        super();
        trace("// var text = \"a.b.c\";");
        var _loc_1:String = "a.b.c";
        trace("// text.split(\"a.b.c\")");
        trace(_loc_1.split("a.b.c"));
        trace("// text.split(\".\")");
        trace(_loc_1.split("."));
        trace("// text.split(\"\")");
        trace(_loc_1.split(""));
        trace("// text.split()");
        trace(_loc_1.split());
        trace("// text.split(regex)");
        _loc_2 = /b+/;
        trace("abbabc".split(_loc_2));
        trace("// no match");
        trace("ccccc".split(/b/));
        trace("// match all");
        _loc_2 = /.*/;
        trace("cccc".split(_loc_2));
        trace("// empty string, match all");
        trace("".split(/.*/));
        trace("// multibyte chars");
        trace("ąąbąą".split(/b/));
        trace("// Group expansion");
        trace("abba".split(/(b(b))/));
        trace("// Split on empty regex");
        trace("aął".split(/(?:)/));
        trace("// Split on non-empty regex with zero-length match");
        trace("aąbcde".split(/f*/));
        trace("// Limit");
        trace("aąbaababa".split(/b/, 3));
        trace("// Limit on group captures - flash returns 6 parts instead of 5");
        trace("aąbbaabbabbabbabbabba".split(/(b(b))/, 5));
        return;
    } // end function

}


