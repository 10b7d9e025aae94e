//script count: 2
//Script 0:

function script0$init()
{
    Test = new Test();
    fns = ["escape", "encodeURI", "encodeURIComponent"];
    for each (fnName in fns)
    {
        // label
        fn = flash.utils::getDefinitionByName(fnName);
        trace("// " + fnName + "()");
        trace(fn());
        trace("");
        trace("// " + fnName + "(undefined)");
        trace(fn(undefined));
        trace("");
        trace("// typeof(" + fnName + "(undefined))");
        trace(typeof(fn(undefined)));
        trace("");
        trace("// " + fnName + "(null)");
        trace(fn(null));
        trace("");
        input = "test";
        trace("// " + fnName + "(\"" + input + "\")");
        trace(fn(input));
        trace("");
        input = "!\"£$%^&*()1234567890qwertyuiop[]asdfghjkl;\'#zxcvbnm,./QWERTYUIOP{}ASDFGHJKL:@~|ZXCVBNM<>?\x10";
        trace("// " + fnName + "(\"" + input + "\")");
        trace(fn(input));
        trace("");
        input = "\x05";
        trace("// " + fnName + "(\"\\x05\")");
        trace(fn(input));
        trace("");
        input = "😭";
        trace("// " + fnName + "(\"" + input + "\")");
        trace(fn(input));
        trace("");
    }// end of for each ... in
    return;
} // end function

public class Test extends Object
{

    public function Test()
    {
        super();
        return;
    } // end function

}
private var fns:Object;
private var fnName:Object;
private var fn:Object;
private var input:Object;

//Script 1:

function script1$init()
{
    this.MainTimeline = new test_fla::MainTimeline();
    return;
} // end function

dynamic public class MainTimeline extends MovieClip
{

    public function MainTimeline()
    {
        super();
        addFrameScript(0, this.frame1);
        return;
    } // end function

    function frame1()
    {
        new Test();
        return;
    } // end function

}


